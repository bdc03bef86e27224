// UpdateArchive: the downloaded installer archive "installer.update", read only when nobody else
// could have put or changed it or its ".meta" file (the data folder is shared with other users).
#pragma once

#include <cstdint>

#include "app/installer_locations.h"
#include "engine/zip_archive.h"

namespace qm {

class UpdateArchive {
  public:
    // The largest "Info.plist" entry that is read.
    static constexpr std::uint64_t kMaxInfoPlistSize = 1024 * 1024;

    // Opens locations.update without following links and checks it and locations.updateMeta (when
    // that exists): regular files owned by root or the running user and not writable by group or
    // others. When either fails, both are deleted with a warning and the archive is untrusted.
    // A trusted file that is no zip archive leaves get() null. Never throws.
    explicit UpdateArchive(const InstallerLocations& locations);

    // False when the download must count as failed.
    bool trusted() const noexcept { return trusted_; }
    // The open archive; null when untrusted or unreadable.
    const ZipArchive& get() const noexcept { return archive_; }

    // The version in the first entry, in the archive's order, whose name without folders is
    // "Info.plist"; 0 when there is none, it is larger than the cap or cannot be read or parsed.
    std::int32_t bundleVersion() const;

  private:
    bool trusted_ = false;
    ZipArchive archive_;
};

}  // namespace qm

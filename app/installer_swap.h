// The file work of a self-update: a new installer copy is first staged whole in a private folder of
// the data folder (StagedFolder: made by the one folder maker, held by its descriptor, written only
// through descriptors, each entry with its final mode), unpacked from the archive or copied from the
// running bundle. Then the installed copy is moved aside to "installer.old" ("Moving old version
// aside...") and the staged copy put in its place from inside the private folder ("Copying new
// version..."). A failure at any step leaves the installed copy as it was: what was moved aside is
// put back and the private folder goes. Nothing another account leaves at a name in the data folder
// is ever followed.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "app/installer_locations.h"
#include "engine/staged_folder.h"
#include "engine/zip_archive.h"
#include "platform/linux/posix/unique_fd.h"

namespace qm {

// Removes what an earlier run left at path ("installer.old", the staging folder older versions
// used) with everything below it, never following a link. When anything is there, logs foundLine
// first; a failure is only logged. Never throws.
void removeLeftover(const boost::filesystem::path& path, std::wstring_view foundLine);

// A new installer copy held in its private folder until it is put in place; it goes with the
// private folder when this goes before.
class StagedInstaller {
  public:
    // Opens the data folder and makes the private folder in it, with the copy's empty folder.
    // Throws std::system_error naming the cause.
    explicit StagedInstaller(const InstallerLocations& locations);
    StagedInstaller(const StagedInstaller&) = delete;
    StagedInstaller& operator=(const StagedInstaller&) = delete;

    // The held folder of the new copy, to write it through.
    int folder() const noexcept { return staged_.folder(); }
    // The packed version in the staged copy's "Contents/Info.plist", read through its folder.
    std::uint32_t version() const;

    // Moves current (the installed copy found, when there is one) aside to "installer.old", logging
    // "Moving old version aside...", then logs "Copying new version..." and gives the staged copy
    // the installed name with mode 0755. On failure logs a warning and puts the moved copy back;
    // returns false. Once only. Never throws.
    bool putInPlace(const std::optional<boost::filesystem::path>& current);

  private:
    InstallerLocations locations_;
    UniqueFd dataFolder_;
    StagedFolder staged_;
};

// Stages the archive's entries (bundle contents: "Contents/...") as a new copy, modes masked for
// code. Nothing, with a warning, when the private folder cannot be made or the archive is damaged.
// Never throws.
std::unique_ptr<StagedInstaller> stageArchive(const ZipArchive& archive, const InstallerLocations& locations);

// Stages a copy of the bundle at source: links copied as links, no write bit for group or others
// anywhere. Nothing, with a warning, on failure. Never throws.
std::unique_ptr<StagedInstaller> stageBundleCopy(const boost::filesystem::path& source,
                                                 const InstallerLocations& locations);

}  // namespace qm

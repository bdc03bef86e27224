// checkInstalledCopy: whether an installer copy found in the shared data folder may be used at all
// (read for its version, kept as the installed copy, relaunched), and its version. Another local
// user can write to the data folder, so a copy that user could have planted or changed counts as
// absent.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>

namespace qm {

struct InstalledCopyCheck {
    // Empty when the copy is trusted; otherwise why not.
    std::wstring problem;
    // The packed version of its Info.plist; 0 when untrusted or unreadable.
    std::int32_t version = 0;

    bool trusted() const noexcept { return problem.empty(); }
};

// The bundle folder, its "Contents" folder and "Contents/Info.plist" are opened one inside the other
// without following links and must be owned by root or the running user and not writable by group
// or others; the Info.plist is read from that descriptor (capped in size). Then the program that
// launching the bundle starts passes checkLaunchTarget. Never throws.
InstalledCopyCheck checkInstalledCopy(const boost::filesystem::path& bundle);

}  // namespace qm

// checkLaunchTarget: what an elevated launch checks before it starts anything as root. Code that
// another user could change must never run with administrator rights.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace qm {

// Checks the program that launching `target` starts, `executable` (bundleExecutablePath of target).
// For a bundle (target holds "Contents/Info.plist"): the executable, the Info.plist and every folder
// from the bundle down to the executable's; for a plain executable: the file and its folder. Each must
// be owned by root or by the running user and not writable by group or others; the executable must
// be a regular file. Paths are taken as they are (resolve links first). Returns an empty text when
// everything passes, else why not.
std::wstring checkLaunchTarget(const boost::filesystem::path& target,
                               const boost::filesystem::path& executable);

}  // namespace qm

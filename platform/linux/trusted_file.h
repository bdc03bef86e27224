// Opening files in the shared data folder that decide what gets installed (the self-updater's files,
// cached packages, the offline payload) only when nobody else could have put or changed them: never
// through a symbolic link, and only when owned by root or the running user, not writable by group or
// others, and (for anything but a folder) with no second name.
#pragma once

#include <sys/stat.h>

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

enum class TrustedKind { File, Folder };

// Why an object with this status may not be trusted (not owned by root or the running user, writable
// by group or others, or anything but a folder with more than one name); empty when it may. servedUser: the
// account a process acts for when it is not the one it runs as (the elevated process serves its parent's
// user).
std::wstring trustProblem(const struct stat& info, const boost::filesystem::path& path,
                          std::optional<uid_t> servedUser = std::nullopt);

// Opens path (relative to the open folder `at`, or AT_FDCWD) read-only, without following a final
// link and without blocking on a special file; returns the descriptor when it is a regular file or a
// folder as asked and passes trustProblem. Otherwise an invalid descriptor and why in problem; with
// `error`, also the system's error number when the object could not be opened or is of the wrong
// kind (EISDIR, ENOTDIR or EINVAL), 0 when it was refused as untrusted.
UniqueFd openTrusted(int at, const boost::filesystem::path& path, TrustedKind kind, std::wstring& problem,
                     int* error = nullptr);

}  // namespace qm

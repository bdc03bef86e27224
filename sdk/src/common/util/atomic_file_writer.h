// writeFileAtomically: replaces a small file in a shared folder as a whole. The bytes go into a new
// file beside the target, made with exactly the mode asked for, and that file is renamed over the
// target: a crash leaves either the old or the new content, and a symbolic link planted at the target
// is replaced, never written through.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <string_view>

namespace qm {

// Throws std::system_error naming the path when any step fails; the new file is then removed and the
// target is left as it was. `path` is taken relative to the open folder `at` (AT_FDCWD: as usual),
// so a caller that reached the folder without links writes through its descriptor.
void writeFileAtomically(const boost::filesystem::path& path, std::string_view bytes, mode_t mode,
                         int at = AT_FDCWD);

// Whether the file at path already serves as what writeFileAtomically(path, bytes, mode) would leave:
// a regular file (not reached through a link) holding those bytes and granting every permission of
// mode, with no special bits beyond it (a shared file another step widened to 0777 still serves one
// asked for at 0666). Any doubt, an error included, says no.
bool fileHolds(const boost::filesystem::path& path, std::string_view bytes, mode_t mode);

}  // namespace qm

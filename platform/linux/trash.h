// moveToTrash: moves a file or folder to the user's trash in the freedesktop.org layout (through
// GIO), so that the user can still restore it.
#pragma once

#include <boost/filesystem/path.hpp>

namespace qm {

// True when the item (a symbolic link itself, never its target) is in the trash now; false on any
// failure, leaving it in place.
bool moveToTrash(const boost::filesystem::path& path);

}  // namespace qm

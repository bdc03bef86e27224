// Removing a file or a folder tree without ever following a symbolic link: a link is removed itself,
// and the walk goes from folder descriptor to folder descriptor, so a folder swapped for a link while
// the walk runs cannot send it elsewhere. The "delete" file command uses it.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <string>

namespace qm {

// Removes path and everything below it. A path that does not exist is no error. Stops at the first
// failure, which is left in error (cleared first). The folders above path are the caller's and may
// be reached through links. Never throws.
void removeTree(const boost::filesystem::path& path, boost::system::error_code& error);

// The same for the entry `name` of the open folder `parent`.
void removeTreeAt(int parent, const std::string& name, boost::system::error_code& error);

}  // namespace qm

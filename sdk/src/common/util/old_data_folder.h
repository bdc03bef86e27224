// The per-user data folder of older installers, whose contents the run sequence merges into the
// shared data folder.
#pragma once

#include <boost/filesystem/path.hpp>

namespace qm {

struct Paths;

// The home folder of the password database (below the root prefix) +
// "/Library/Application Support/quillMarsh/".
boost::filesystem::path oldDataFolderPath(const Paths& paths);
// The same for Paths::get().
boost::filesystem::path oldDataFolderPath();

}  // namespace qm

// Copying a file or a folder tree: the "copy" and "merge" file commands and the self-updater use it.
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <string>

namespace qm {

// Copies source to target: a file to target (into it when target is an existing folder), a folder
// tree onto target, merging with an existing folder. Symbolic links are copied as links and never
// followed, on either side; modes are copied masked to 0777. Without skipExisting a target entry
// that already exists (other than a folder to merge into) is a failure; with it, such entries are
// left as they are and the rest is copied. Stops at the first failure, which is left in error
// (cleared first). Never throws.
void copyRecursive(const boost::filesystem::path& source, const boost::filesystem::path& target,
                   boost::system::error_code& error, bool skipExisting);

// The same from the entry sourceName of the open folder sourceParent to targetName of the open folder
// targetParent, for callers that reached both folders themselves; what it makes gets the source's
// modes masked to modeMask (0777 less the umask: as cp gives them).
void copyRecursiveAt(int sourceParent, const std::string& sourceName, int targetParent,
                     const std::string& targetName, boost::system::error_code& error, bool skipExisting,
                     mode_t modeMask = 0777);

// Copies what the open folder `source` holds into the open folder `target`, as copyRecursiveAt
// copies a folder's entries, never replacing one: for a caller that made and holds the target
// folder itself.
void copyFolderContentsAt(int source, int target, boost::system::error_code& error, mode_t modeMask);

}  // namespace qm

// Removing a file or a folder tree without ever following a symbolic link, with a fixed number of
// descriptors and no recursion at any depth: the walk holds only the folder it is in, climbs back by
// ".." and checks that it reached the folder it left, so a chain of folders another account planted,
// or moved while the walk ran, can neither exhaust it nor lead it out of the tree. The "delete" file
// command and the self-updater use it.
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <functional>
#include <string>

namespace qm {

// The error of a walk that, climbing back, found that the folder it was in had been moved elsewhere.
const boost::system::error_category& removeTreeCategory();
inline constexpr int kRemoveTreeFolderMoved = 1;
// The error of a removal whose entry was not the folder the caller expected: it is left alone.
inline constexpr int kRemoveTreeNotExpected = 2;

// Removes path and everything below it. A path that does not exist is no error. Stops at the first
// failure, which is left in error (cleared first). The folders above path are the caller's and may
// be reached through links. Never throws.
void removeTree(const boost::filesystem::path& path, boost::system::error_code& error);

// The same for the entry `name` of the open folder `parent`.
void removeTreeAt(int parent, const std::string& name, boost::system::error_code& error);

// The same, also giving where a failure happened: the path of the entry below `name` ("" for `name`
// itself), with a long chain of folders elided in the middle.
void removeTreeAt(int parent, const std::string& name, boost::system::error_code& error,
                  std::string& failedAt);

// The same for the folder `name` of `parent` only while it is the folder (device, inode), which the
// caller holds open: anything else standing at that name, folder or not, is left untouched
// (kRemoveTreeNotExpected).
void removeFolderAt(int parent, const std::string& name, dev_t device, ino_t inode,
                    boost::system::error_code& error);

// Called at every step of a walk: once it entered a folder (descending) or reached it again
// (climbing), with that folder's descriptor and its depth below the removed entry. For tests only:
// set it while no walk runs; an empty function removes it.
using RemoveTreeStepHook = std::function<void(int folder, std::size_t depth)>;
void setRemoveTreeStepHook(RemoveTreeStepHook hook);

}  // namespace qm

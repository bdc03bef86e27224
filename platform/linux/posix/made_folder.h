// makeFolderAt: the one way a folder is made where another account may act: the folder is known as
// the one this call made by its device and inode, and gets the mode meant for its place on its
// descriptor before it gets its name, whatever the umask and whatever the parent passes on.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

// Makes the folder `name` in the open folder `parent` and gives it `mode` exactly (permission,
// sticky and set-group-ID bits): neither the umask nor a set-group-ID parent changes it; such a
// parent gives it only its group.
//
// The folder is made under a temporary name (".qm-making-*") with a mode nothing else of ours has,
// closed to all but root; it is given `mode` on its descriptor, then `name` by a rename that replaces
// nothing. So `name` never holds a folder without its mode, even when the process is killed midway:
// the next call in the same folder finds what a stopped one left by that mode (its owner this
// process's user, nobody holding a lock on it, empty) and finishes it; a leftover that has its mode
// already is removed. What another account put at a temporary name is passed over, never taken.
// The folder counts as made by this call only while the temporary name, and after the rename `name`,
// lead to its descriptor's device and inode, and it has the mode this call set, seen after setting it.
//
// Returns the made folder's descriptor. Empty with `error` set otherwise: EEXIST when something
// stood at the name, or took it (what stands there is left as it is); EBUSY when every temporary
// name was taken or changed under the call; else the number of the call that failed.
UniqueFd makeFolderAt(int parent, const std::string& name, mode_t mode, int& error);

// For a folder found at a place whose folders have `mode`: one of this process's user whose mode
// lacks bits of `mode` and has none beyond it (an older version stopped midway left it closed) gets
// `mode` on its descriptor. One with other bits keeps its mode: a run's private folder (sticky), or one
// others could write, which closing now would not make trustworthy. Another account's is left alone.
// False with `error` set when its mode cannot be read or given.
bool givePlaceMode(int folder, mode_t mode, int& error);

}  // namespace qm

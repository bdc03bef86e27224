// makeFolderAt: the one way a folder is made where another account may act: the folder is known as
// the one this call made by its device and inode, and gets the mode meant for its place on its
// descriptor, whatever the umask and whatever the parent passes on.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

// Makes the folder `name` in the open folder `parent` and gives it `mode` exactly (permission,
// sticky and set-group-ID bits): neither the umask nor a set-group-ID parent changes it; such a
// parent gives it only its group. Until it has its mode only its owner may enter it.
//
// What it opens right after making it counts as the folder made only while its name still leads to
// that descriptor's device and inode, it belongs to this process's user, nobody holds a lock on it
// and it is empty: nothing else can have entered a closed folder of ours. Its mode is never the test.
//
// Returns the made folder's descriptor. Empty with `error` set otherwise: EEXIST when something
// stood at the name, or took it, or left it empty between the making and the opening (what stands
// there is left as it is); else the number of the call that failed, after removing the folder made
// when it is still empty.
UniqueFd makeFolderAt(int parent, const std::string& name, mode_t mode, int& error);

}  // namespace qm

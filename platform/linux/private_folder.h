// The folder of this user's own that holds the single-instance lock and the instance pipe. One rule
// places it, so that every instance of a user finds the same one whatever another account does or
// undoes in the shared "/tmp": ".quillmarsh" in the home folder of the password database when that
// home is a folder of this user that nobody else may write; otherwise "<root>/tmp/.quillmarsh-" + the
// effective user id (a user without such a home). A private "/tmp" folder of this user in which a
// process lock is held (ProcessMutex::isHeldIn) stays in force even once the home qualifies: the
// instance holding it started before the home folder existed (a run may make it), and later
// instances must still find it and its pipe until it ends. The folder is made with mode 0700 and
// used only when it is a folder (not a link) of this user that nobody else may enter.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

boost::filesystem::path privateFolderPath();

// A descriptor of the folder, made first when missing and `create` is set; empty when it cannot be
// used, with `problem` naming the folder and the reason.
UniqueFd openPrivateFolder(bool create, std::wstring& problem);

}  // namespace qm

// LogFolderOpener: how the log reaches the data folder, which the program sets before it logs.
#pragma once

#include <boost/filesystem/path.hpp>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

// The open data folder, made when missing, or an empty descriptor when the log may not be written
// there. Unset, the log makes and opens the folder by its path; the program sets the walk that checks
// the way to it (checked_data_folder.h) before it logs anything.
using LogFolderOpener = UniqueFd (*)(const boost::filesystem::path& dataFolder);
void setLogFolderOpener(LogFolderOpener opener);

}  // namespace qm

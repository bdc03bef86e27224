// The data folder as the program's own files reach it (the log): from "/" by the rule of trusted
// links; as root only through folders that pass the check of secure paths.
#pragma once

#include <boost/filesystem/path.hpp>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

// The open data folder, made open to every account when missing, its missing parents made with
// kAboveLocationMode. As root every folder above it must pass checkedPathFolder. Empty when a step
// fails or is refused.
UniqueFd openDataFolderOnCheckedPath(const boost::filesystem::path& dataFolder);

}  // namespace qm

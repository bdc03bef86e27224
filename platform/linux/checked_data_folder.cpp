#include "platform/linux/checked_data_folder.h"

#include <unistd.h>

#include "platform/linux/no_follow_walk.h"

namespace qm {

UniqueFd openDataFolderOnCheckedPath(const boost::filesystem::path& dataFolder) {
    // The data folder's own mode: shared with every account.
    constexpr mode_t kDataFolderMode = 0777;
    WalkError error;
    return openFolderTrustingLinks(dataFolder, {::geteuid()}, kDataFolderMode,
                                   ::geteuid() == 0 ? PathCheck::Above : PathCheck::None, error);
}

}  // namespace qm

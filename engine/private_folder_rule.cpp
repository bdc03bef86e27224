/*
 * Judges a folder by its stat data alone.
 */
#include "engine/private_folder_rule.h"

#include <unistd.h>

namespace qm {

bool isPrivateFolder(const struct stat& info, std::optional<uid_t> servedUser) noexcept {
    const bool ours =
        info.st_uid == 0 || info.st_uid == ::geteuid() || (servedUser && info.st_uid == *servedUser);
    // The mask keeps the sticky bit: 01700 passes, 0700 does not.
    return S_ISDIR(info.st_mode) && ours && (info.st_mode & 07777) == kPrivateFolderMode;
}

}  // namespace qm

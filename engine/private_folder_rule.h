// What makes a folder private to this installer's runs, told from the entry itself (its owner and
// mode), never from its name: another account may rename a folder in a shared folder, but it can
// neither take it over nor open it up.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>

namespace qm {

// The exact mode a run gives its private folders: closed to all but the owner, and sticky. No umask
// takes the sticky bit away or adds it, only a folder's owner can set it, and nothing else this program
// makes carries it: so a plain folder closed by a umask of 077 is never taken for a private one, and no
// other account can make one of root's folders look private or make a private one look plain.
inline constexpr mode_t kPrivateFolderMode = S_ISVTX | S_IRWXU;

// A folder owned by root, by this process's account or by `servedUser`, with exactly
// kPrivateFolderMode: what a run made to work in unseen. No other account can put, take or change
// anything in it.
bool isPrivateFolder(const struct stat& info, std::optional<uid_t> servedUser = std::nullopt) noexcept;

}  // namespace qm

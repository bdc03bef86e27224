// What makes a folder private to this installer's runs, told from the entry itself (its owner and
// mode), never from its name: another account may rename a folder in a shared folder, but it can
// neither take it over nor open it up.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>

namespace qm {

// A folder owned by root, by this process's account or by `servedUser`, with no access for its group
// or others: what a run made to work in unseen. No other account can put, take or change anything in it.
bool isPrivateFolder(const struct stat& info, std::optional<uid_t> servedUser = std::nullopt) noexcept;

}  // namespace qm

// Whether a group is private to trusted accounts, as the per-user groups of a umask of 002 are: what
// only such a group may write besides its owner, nobody else can change.
#pragma once

#include <pwd.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// One account of the password database.
struct AccountEntry {
    std::string name;
    uid_t uid = 0;
    gid_t primaryGroup = 0;
};

// Where the accounts are read from: the group's member names (nothing when the group is unknown), and
// every account (nothing when they cannot all be listed).
struct AccountDatabase {
    std::function<std::optional<std::vector<std::string>>(gid_t group)> groupMembers;
    std::function<std::optional<std::vector<AccountEntry>>()> accounts;
};

// One step of an enumeration of the password database, in the form of getpwent_r: 0 with the entry in
// `found`, ENOENT after the last one, ERANGE when the buffer is too small (the same entry comes
// again), any other error when the rest cannot be read.
using AccountStep = std::function<int(passwd* entry, char* buffer, std::size_t size, passwd** found)>;

// Every account the steps give, or nothing when the enumeration stops before its end: a list cut
// short by an error could lack just the account that makes a group shared.
std::optional<std::vector<AccountEntry>> collectAccounts(const AccountStep& next);

// True when the group has a member and every member is root or one of `users`: the accounts its
// entry names and the accounts whose primary group it is. An unknown group, a member name that names
// no account, or a database that cannot be read gives false.
bool isPrivateGroup(gid_t group, const std::vector<uid_t>& users);

// For tests only: reads accounts from `database` instead of the system's (getgrgid_r, getpwent_r);
// an empty database puts the system's back. Set it while no walk runs.
void setAccountDatabase(AccountDatabase database);

}  // namespace qm

/*
 * Decides whether a group is private by gathering its named members and the whole account list,
 * then checking both against the trusted user ids. The two lists come from the system's databases
 * or from the replacement set by setAccountDatabase, each source chosen on its own. Whatever
 * cannot be read in full counts as not private, so an error never widens trust.
 */
#include "platform/linux/private_group.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace qm {

namespace {

// Entries larger than this are not read: a group of that many members is no private one anyway.
constexpr std::size_t kMostEntryBytes = 1 << 20;
constexpr std::size_t kFirstEntryBytes = 16 * 1024;

std::optional<std::vector<std::string>> systemGroupMembers(gid_t group) {
    std::vector<char> buffer(kFirstEntryBytes);
    struct group entry {};
    struct group* found = nullptr;
    int error = 0;
    // Doubles from 16 KiB up to 1 MiB; ERANGE at that size ends the loop with the error still set,
    // and the group is reported as unknown.
    while ((error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < kMostEntryBytes)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || found == nullptr)
        return std::nullopt;
    std::vector<std::string> members;
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member)
        members.emplace_back(*member);
    return members;
}

std::optional<std::vector<AccountEntry>> systemAccounts() {
    // The enumeration's position is the process's own: one walk over it at a time.
    static std::mutex walking;
    // Held until after endpwent, since a second walk's setpwent would rewind this one midway.
    const std::lock_guard<std::mutex> lock(walking);
    ::setpwent();
    std::optional<std::vector<AccountEntry>> accounts = collectAccounts(::getpwent_r);
    ::endpwent();
    return accounts;
}

AccountDatabase& testDatabase() {
    static AccountDatabase database;
    return database;
}

}  // namespace

std::optional<std::vector<AccountEntry>> collectAccounts(const AccountStep& next) {
    std::vector<AccountEntry> accounts;
    std::vector<char> buffer(kFirstEntryBytes);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int error = next(&entry, buffer.data(), buffer.size(), &found);
        // At the cap ERANGE falls through to the failure below instead of asking for the same
        // entry forever.
        if (error == ERANGE && buffer.size() < kMostEntryBytes) {
            buffer.resize(buffer.size() * 2);  // the same entry comes again
            continue;
        }
        if (error == ENOENT)
            return accounts;
        if (error != 0 || found == nullptr)
            return std::nullopt;
        // The name is copied because pw_name points into the buffer that the next step overwrites.
        accounts.push_back(
            AccountEntry{found->pw_name != nullptr ? found->pw_name : "", found->pw_uid, found->pw_gid});
    }
}

bool isPrivateGroup(gid_t group, const std::vector<uid_t>& users) {
    const AccountDatabase& database = testDatabase();
    const std::optional<std::vector<std::string>> members =
        database.groupMembers ? database.groupMembers(group) : systemGroupMembers(group);
    if (!members)
        return false;
    const std::optional<std::vector<AccountEntry>> accounts =
        database.accounts ? database.accounts() : systemAccounts();
    if (!accounts)
        return false;
    const auto trusted = [&users](uid_t uid) {
        return uid == 0 || std::find(users.begin(), users.end(), uid) != users.end();
    };
    bool anyMember = false;
    for (const std::string& name : *members) {
        const auto account = std::find_if(accounts->begin(), accounts->end(),
                                          [&name](const AccountEntry& entry) { return entry.name == name; });
        if (account == accounts->end() || !trusted(account->uid))
            return false;
        anyMember = true;
    }
    // A group's entry need not name the accounts that have it as their primary group, so these are
    // looked for separately.
    for (const AccountEntry& account : *accounts) {
        if (account.primaryGroup != group)
            continue;
        if (!trusted(account.uid))
            return false;
        anyMember = true;
    }
    // A group nobody belongs to serves setgid programs, whose writes nobody here decides.
    return anyMember;
}

void setAccountDatabase(AccountDatabase database) {
    testDatabase() = std::move(database);
}

}  // namespace qm

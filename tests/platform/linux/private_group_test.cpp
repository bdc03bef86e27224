/*
 * Checks when a group counts as private to a set of users, and when a list of accounts may be
 * believed at all. Scripted lookups stand in for the system's databases: a ScopedAccountDatabase
 * takes one callback that answers a group's listed members and another that answers the accounts,
 * and isPrivateGroup is then asked for its verdict. The enumeration test goes a layer lower,
 * feeding collectAccounts one scripted step at a time and then passing its result through the same
 * verdict. The last test uses the real databases of the machine.
 */
#include "platform/linux/private_group.h"

#include <gtest/gtest.h>

#include <pwd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_account_database.h"

namespace qm {
namespace {

using test::ScopedAccountDatabase;

constexpr uid_t kUser = 1000;
constexpr uid_t kServed = 1001;
constexpr uid_t kOther = 1002;

TEST(PrivateGroupTest, AGroupIsPrivateWhenEveryMemberIsRootOrAGivenUser) {
    // Each entry is a name, a user id and a primary group. A primary group makes its account a
    // member even when the group's own list doesn't name it: "guest" belongs to 50 and "spare" to
    // 1002 only this way.
    const std::vector<AccountEntry> accounts = {
        {"root", 0, 0},          {"user", kUser, 1000},     {"served", kServed, 1001},
        {"other", kOther, 1002}, {"guest", kOther + 1, 50}, {"spare", kOther + 2, 1002},
        {"alias", kUser, 1003},  // a second name of the user, with a group of its own
    };
    struct Case {
        const char* name;
        gid_t group;
        std::optional<std::vector<std::string>> members;  // nothing: no such group
        std::vector<uid_t> users;
        bool isPrivate;
    };
    // Group 62 fails because "ghost" has no account and so no id to compare with the given users.
    // Group 63 has no outsider either, yet having no member at all is not enough to be private.
    const Case cases[] = {
        {"the user's own group", 1000, std::vector<std::string>{}, {kUser}, true},
        {"the user's own group, listing the user too", 1000, std::vector<std::string>{"user"}, {kUser}, true},
        {"a group listing only the user", 60, std::vector<std::string>{"user"}, {kUser}, true},
        {"a group listing root and the user", 61, std::vector<std::string>{"root", "user"}, {kUser}, true},
        {"the user's group through a second name", 1003, std::vector<std::string>{}, {kUser}, true},
        {"the served user's group", 1001, std::vector<std::string>{}, {kUser, kServed}, true},
        {"the served user's group, not served", 1001, std::vector<std::string>{}, {kUser}, false},
        {"the user's group listing another account", 1000, std::vector<std::string>{"other"}, {kUser}, false},
        {"a group that is another account's primary one",
         50,
         std::vector<std::string>{"user"},
         {kUser},
         false},
        {"a group two accounts have as their primary one", 1002, std::vector<std::string>{}, {kOther}, false},
        {"a group listing an unknown name", 62, std::vector<std::string>{"user", "ghost"}, {kUser}, false},
        {"a group nobody belongs to", 63, std::vector<std::string>{}, {kUser}, false},
        {"an unknown group", 64, std::nullopt, {kUser}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup answers the same members for whatever group it is asked about, so the check
        // inside it is what catches a query for the wrong group.
        const ScopedAccountDatabase database({[&c](gid_t group) {
                                                  EXPECT_EQ(group, c.group);
                                                  return c.members;
                                              },
                                              [&accounts] { return std::optional(accounts); }});
        EXPECT_EQ(isPrivateGroup(c.group, c.users), c.isPrivate);
    }
}

TEST(PrivateGroupTest, AnAccountListThatCannotBeReadTrustsNoGroup) {
    // The member list reads well and is empty, so only the missing account list can cause the
    // refusal: with accounts known, the same question about group 1000 is answered true above.
    const ScopedAccountDatabase database({[](gid_t) { return std::optional(std::vector<std::string>{}); },
                                          [] { return std::optional<std::vector<AccountEntry>>(); }});
    EXPECT_FALSE(isPrivateGroup(1000, {kUser}));
}

// The accounts as an enumeration gives them: only one that ran to its end is the whole list. Cut short
// by an error, it may stop before the account that shares the user's group.
TEST(PrivateGroupTest, AnEnumerationCountsOnlyWhenItRunsToItsEnd) {
    struct Step {
        int error;         // answered once the buffer holds `bytes`
        const char* name;  // with error 0: the entry's; nullptr: no entry
        uid_t uid;
        gid_t group;
        std::size_t bytes = 0;  // ERANGE while the buffer is smaller
    };
    const Step root{0, "root", 0, 0};
    const Step user{0, "user", kUser, 1000};
    const Step other{0, "other", kOther, 1000};  // shares the user's group
    const Step end{ENOENT, nullptr, 0, 0};
    const Step failure{EIO, nullptr, 0, 0};
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<std::vector<std::string>> listed;
        bool isPrivate;  // the user's group, for the user
    };
    // In the two rows that break off, "other" stands after the break. A collector that kept root
    // and user as its result would make group 1000 look private, and one that read on would list
    // all three; both differ from the expected nothing.
    const Case cases[] = {
        {"run to its end", {root, user, end}, std::vector<std::string>{"root", "user"}, true},
        {"run to its end past another member",
         {root, user, other, end},
         std::vector<std::string>{"root", "user", "other"},
         false},
        {"an error before another member", {root, user, failure, other, end}, std::nullopt, false},
        {"a step that gives neither an entry nor an error",
         {root, user, {0, nullptr, 0, 0}, other, end},
         std::nullopt,
         false},
        {"an entry larger than the first buffer",
         {root, {0, "user", kUser, 1000, 100000}, end},
         std::vector<std::string>{"root", "user"},
         true},
        {"an entry larger than any buffer",
         {root, {0, "user", kUser, 1000, 16 << 20}, end},
         std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t at = 0;
        // Follows the calling convention of getpwent_r: the result is 0 or an error number, and
        // `found` stays null unless an entry was filled in.
        const AccountStep next = [&c, &at](passwd* entry, char* buffer, std::size_t size, passwd** found) {
            *found = nullptr;
            if (at == c.steps.size())
                return ENOENT;
            const Step& step = c.steps[at];
            // The position stays put, so a retry with a larger buffer gets the same entry: the
            // 100000-byte one arrives once the buffer has grown that far. The 16 MiB one keeps
            // answering ERANGE until the collector gives up.
            if (size < step.bytes)
                return ERANGE;
            ++at;
            if (step.error != 0 || step.name == nullptr)
                return step.error;
            *entry = passwd{};
            // The name lives in the caller's buffer, as with the real call, so an account kept
            // beyond the next step needs its own copy.
            entry->pw_name = std::strcpy(buffer, step.name);
            entry->pw_uid = step.uid;
            entry->pw_gid = step.group;
            *found = entry;
            return 0;
        };
        const std::optional<std::vector<AccountEntry>> accounts = collectAccounts(next);
        EXPECT_EQ(accounts.has_value(), c.listed.has_value());
        if (accounts && c.listed) {
            std::vector<std::string> names;
            for (const AccountEntry& account : *accounts)
                names.push_back(account.name);
            EXPECT_EQ(names, *c.listed);
        }
        // The direct call has used up steps. Without going back to the start, the second
        // enumeration would begin where that one stopped, and not see the whole script.
        at = 0;
        const ScopedAccountDatabase database({[](gid_t) { return std::optional(std::vector<std::string>{}); },
                                              [&next] { return collectAccounts(next); }});
        EXPECT_EQ(isPrivateGroup(1000, {kUser}), c.isPrivate);
    }
}

// The system's own databases: root's group holds root alone on any Debian system, and the group of
// "nobody" is not private to root.
TEST(PrivateGroupTest, TheSystemsDatabasesAreRead) {
    EXPECT_TRUE(isPrivateGroup(0, {}));
    const passwd* nobody = ::getpwnam("nobody");
    // If "nobody" had group 0, the check below would contradict the one above, which expects that
    // group to be private.
    if (nobody == nullptr || nobody->pw_gid == 0)
        GTEST_SKIP() << "no account \"nobody\" with a group of its own";
    EXPECT_FALSE(isPrivateGroup(nobody->pw_gid, {}));
}

}  // namespace
}  // namespace qm

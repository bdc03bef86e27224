#include "platform/linux/private_group.h"

#include <gtest/gtest.h>

#include <pwd.h>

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
        const ScopedAccountDatabase database({[&c](gid_t group) {
                                                  EXPECT_EQ(group, c.group);
                                                  return c.members;
                                              },
                                              [&accounts] { return std::optional(accounts); }});
        EXPECT_EQ(isPrivateGroup(c.group, c.users), c.isPrivate);
    }
}

TEST(PrivateGroupTest, AnAccountListThatCannotBeReadTrustsNoGroup) {
    const ScopedAccountDatabase database({[](gid_t) { return std::optional(std::vector<std::string>{}); },
                                          [] { return std::optional<std::vector<AccountEntry>>(); }});
    EXPECT_FALSE(isPrivateGroup(1000, {kUser}));
}

// The system's own databases: root's group holds root alone on any Debian system, and the group of
// "nobody" is not private to root.
TEST(PrivateGroupTest, TheSystemsDatabasesAreRead) {
    EXPECT_TRUE(isPrivateGroup(0, {}));
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_gid == 0)
        GTEST_SKIP() << "no account \"nobody\" with a group of its own";
    EXPECT_FALSE(isPrivateGroup(nobody->pw_gid, {}));
}

}  // namespace
}  // namespace qm

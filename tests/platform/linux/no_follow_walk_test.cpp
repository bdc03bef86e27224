#include "platform/linux/no_follow_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <optional>

#include "tests/support/run_as_user.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// A folder found on the way where folders are made with a mode: one of ours that an older version,
// stopped between making it and giving it its mode, left closed gets that mode. Nothing is closed on
// the way (one others could write stays as found, so the walk never trusts it more), and a run's
// private folder, another account's folder and a walk that makes nothing keep their modes.
TEST(OpenChildFolder, AFolderOfOursFoundWithAnotherModeGetsThePlacesMode) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const test::TempFolder temp;
    struct Case {
        const char* what;
        mode_t found;
        uid_t owner;
        std::optional<mode_t> place;
        mode_t after;
    };
    const Case cases[] = {
        {"ours, left closed", 0700, 0, 0755, 0755},
        {"ours, left closed, in the data folder", 0700, 0, 0777, 0777},
        {"ours, left closed by a umask of 027", 0750, 0, 0755, 0755},
        {"ours, with the set-group-ID bit a parent passed on", 02700, 0, 0755, 02700},
        {"ours, open to every account", 0777, 0, 0755, 0777},
        {"a run's private folder", 01700, 0, 0755, 01700},
        {"another account's", 0700, test::kUnprivilegedUid, 0755, 0700},
        {"ours, by a walk that makes nothing", 0700, 0, std::nullopt, 0700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(temp.path() / "parent");
        const fs::path parent = temp.makeFolder("parent", 0755);
        const fs::path found = temp.makeFolder("parent/found", 0755);
        ASSERT_EQ(::chown(found.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(found.c_str(), c.found), 0);
        const UniqueFd held(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        int error = 0;

        const UniqueFd opened = openChildFolder(held.get(), "found", c.place, error);

        ASSERT_TRUE(opened) << std::strerror(error);
        EXPECT_EQ(test::fileMode(found), static_cast<unsigned>(c.after));
    }
}

}  // namespace
}  // namespace qm

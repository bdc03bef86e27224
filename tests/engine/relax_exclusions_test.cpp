#include "engine/relax_exclusions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <optional>
#include <string>

#include "engine/private_folder_rule.h"
#include "engine/staged_folder.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/world_writable.h"
#include "tests/support/path_lookups.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// The relax walk asks of every folder whether it is a bundle. Asked by the folder's whole path, each
// question costs as much as the folder is deep, and a deep tree costs the square of its depth: the
// walk looks up no whole path beyond the few components per entry through which the mode of an
// O_PATH descriptor is changed ("/proc/self/fd/N").
TEST(RelaxExclusionsTest, TheBundleCheckLooksNoFolderUpByItsWholePath) {
    test::TempFolder temp;
    constexpr int kDepth = 200;
    std::string relative = "data";
    for (int level = 0; level < kDepth; ++level) {
        temp.writeFile(relative + "/preset.txt", "x", 0600);
        relative += "/d";
    }
    temp.writeFile(relative + "/Foo.vst3/Contents/Info.plist", "<plist/>", 0644);
    const std::size_t entries = 2 * kDepth + 3;
    const fs::path shown = temp.path() / "data";
    const UniqueFd parent(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parent.valid());

    boost::system::error_code error;
    const test::PathLookups lookups = test::countPathLookups([&] {
        makeWorldWritableRecursiveAt(parent.get(), "data", shown, error,
                                     [&shown](const fs::path& path, int entry, bool isFolder) {
                                         return isLeftAloneByRelax(shown, path, entry, isFolder);
                                     });
        if (error)
            std::abort();
    });

    if (!lookups.unavailable.empty())
        GTEST_SKIP() << lookups.unavailable;  // a kernel feature: no package or root can give it
    ASSERT_TRUE(lookups.ran);
    EXPECT_LE(lookups.components, 4 * entries) << lookups.calls << " lookups by whole path";
    EXPECT_EQ(test::fileMode(temp.path() / relative), 0777u);
    EXPECT_EQ(test::fileMode(temp.path() / relative / "Foo.vst3/Contents/Info.plist"), 0644u);
}

// Whether a folder in the tree is a run's private folder is told from the folder itself, never from
// its name: one with a private folder's exact mode, of root, this account or the served user, keeps its
// mode with all it holds, at any depth and under any name; any other folder is opened, one that a umask
// of 077 closed (an earlier run's dependencies, say) too, and a staging name no longer keeps one that is
// open to everyone. The folder asked for is opened whatever its mode.
TEST(RelaxExclusionsTest, APrivateFolderIsLeftAloneUnderAnyNameAndNoOtherFolderIs) {
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* name;
        std::string entry;
        uid_t owner;
        unsigned mode;
        std::optional<uid_t> servedUser;
        bool leftAlone;
    };
    const Case cases[] = {
        {"root's, renamed", "renamed", 0, kPrivateFolderMode, std::nullopt, true},
        {"root's, two levels down", "dependencies/x/renamed", 0, kPrivateFolderMode, std::nullopt, true},
        {"the served user's", "renamed", kOther, kPrivateFolderMode, kOther, true},
        {"root's, under a staging name", stagingName("Foo.vst3", StagingKind::Ready), 0, kPrivateFolderMode,
         std::nullopt, true},
        {"open to its group", "renamed", 0, 0750, std::nullopt, false},
        {"another account's", "renamed", kOther, kPrivateFolderMode, std::nullopt, false},
        {"root's, closed by a umask of 077", "dependencies", 0, 0700, std::nullopt, false},
        {"root's, closed by a umask of 077, two levels down", "dependencies/impulses", 0, 0700, std::nullopt,
         false},
        {"the served user's, closed by a umask of 077", "presets", kOther, 0700, kOther, false},
        {"root's, sticky but open to its group", "renamed", 0, 01750, std::nullopt, false},
        {"root's, closed with another special bit", "renamed", 0, 02700, std::nullopt, false},
        {"another account's install under way", stagingName("Foo.vst3", StagingKind::Staging), kOther, 0700,
         std::nullopt, true},
        {"open to everyone under a staging name", stagingName("Foo.vst3", StagingKind::Staging), 0, 0777,
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != ::geteuid() && ::geteuid() != 0)
            GTEST_SKIP() << "giving a folder to another account needs root";
        test::TempFolder temp;
        const fs::path shown = temp.makeFolder("data", 0700);
        const fs::path file = temp.writeFile("data/" + c.entry + "/inner/preset.txt", "x", 0600);
        const fs::path folder = shown / c.entry;
        fs::permissions(file.parent_path(), static_cast<fs::perms>(0755));
        ASSERT_EQ(::chown(folder.c_str(), c.owner, c.owner), 0);
        fs::permissions(folder, static_cast<fs::perms>(c.mode));
        const UniqueFd parent(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(parent.valid());
        boost::system::error_code error;

        makeWorldWritableRecursiveAt(
            parent.get(), "data", shown, error, [&](const fs::path& path, int entry, bool isFolder) {
                return isLeftAloneByRelax(shown, path, entry, isFolder, c.servedUser);
            });

        EXPECT_FALSE(error) << error.message();
        EXPECT_EQ(test::fileMode(shown), 0777u);
        EXPECT_EQ(test::fileMode(folder), c.leftAlone ? c.mode : (c.mode & 07000) | 0777u);
        EXPECT_EQ(test::fileMode(file.parent_path()), c.leftAlone ? 0755u : 0777u);
        EXPECT_EQ(test::fileMode(file), c.leftAlone ? 0600u : 0777u);
    }
}

}  // namespace
}  // namespace qm

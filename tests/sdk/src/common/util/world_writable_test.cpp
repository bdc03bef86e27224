#include "sdk/src/common/util/world_writable.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sdk/src/common/util/utf.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/folder_chain.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {
namespace fs = boost::filesystem;
using test::fileMode;

class WorldWritableTest : public ::testing::Test {
  protected:
    void SetUp() override { test::processSandboxRoot(); }  // warnings go to this process's sandbox log
    test::TempFolder folder;
};

TEST_F(WorldWritableTest, AddsAllNinePermissionBitsAndKeepsSpecialBits) {
    struct Case {
        unsigned before;
        unsigned after;
    };
    for (const Case c : {Case{0600, 0777}, Case{0000, 0777}, Case{04600, 04777}, Case{02750, 02777},
                         Case{0777, 0777}, Case{01777, 01777}}) {
        SCOPED_TRACE(c.before);
        const fs::path file = folder.writeFile("f", "x", 0600);
        ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
        test::LogCapture log;
        makeWorldWritable(file);
        EXPECT_EQ(fileMode(file), c.after);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(WorldWritableTest, MissingPathLogsOneWarningAndQuietFormReportsIt) {
    test::LogCapture log;
    const fs::path missing = folder.path() / "missing";
    makeWorldWritable(missing);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].warning);
    EXPECT_TRUE(log.texts()[0].starts_with(L"Could not set permissions on '" + missing.wstring() + L"': "));

    boost::system::error_code error = make_error_code(boost::system::errc::io_error);
    makeWorldWritableQuiet(missing, error);
    EXPECT_EQ(error.value(), ENOENT);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(WorldWritableTest, SymbolicLinksAreNeverFollowed) {
    test::TempFolder outside;
    const fs::path victimFile = outside.writeFile("victim", "x", 0600);
    const fs::path victimFolder = outside.makeFolder("victims", 0700);
    const fs::path victimInner = outside.writeFile("victims/inner", "x", 0600);
    const fs::path fileLink = folder.path() / "file-link";
    const fs::path folderLink = folder.path() / "folder-link";
    fs::create_symlink(victimFile, fileLink);
    fs::create_symlink(victimFolder, folderLink);

    test::LogCapture log;
    makeWorldWritable(fileLink);
    makeWorldWritable(folderLink.string() + "/");  // a trailing "/" must not resolve the link either
    boost::system::error_code error;
    makeWorldWritableRecursive(folder.path(), error);
    EXPECT_FALSE(error) << error.message();

    EXPECT_EQ(fileMode(victimFile), 0600u);
    EXPECT_EQ(fileMode(victimFolder), 0700u);
    EXPECT_EQ(fileMode(victimInner), 0600u);
    EXPECT_EQ(fileMode(folder.path()), 0777u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(WorldWritableTest, RecursiveFormOpensUpTheTreeAndLeavesSkippedEntriesAlone) {
    folder.writeFile("data/a.txt", "a", 0600);
    folder.writeFile("data/sub/b.txt", "b", 0640);
    folder.makeFolder("data/sub/deeper", 0700);
    folder.writeFile("data/Plug.vst3/Contents/Info.plist", "<plist/>", 0644);
    ::chmod((folder.path() / "data/Plug.vst3").c_str(), 0755);

    boost::system::error_code error;
    makeWorldWritableRecursive(folder.path() / "data", error, [](const fs::path& path, int, bool) {
        return fs::exists(path / "Contents/Info.plist");
    });
    EXPECT_FALSE(error) << error.message();
    for (const char* relative : {"data", "data/a.txt", "data/sub", "data/sub/b.txt", "data/sub/deeper"})
        EXPECT_EQ(fileMode(folder.path() / relative), 0777u) << relative;
    EXPECT_EQ(fileMode(folder.path() / "data/Plug.vst3"), 0755u);
    EXPECT_EQ(fileMode(folder.path() / "data/Plug.vst3/Contents/Info.plist"), 0644u);
}

TEST_F(WorldWritableTest, DescriptorFormChangesTheOpenFile) {
    const fs::path file = folder.writeFile("f", "x", 0600);
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    boost::system::error_code error;
    makeWorldWritableQuiet(fd, error);
    ::close(fd);
    EXPECT_FALSE(error);
    EXPECT_EQ(fileMode(file), 0777u);
}

// Another account may plant a chain of folders deeper than a path can name (2100 levels of "d/"). The walk
// goes down it as far as its depth cap, says once where it stopped (a second chain adds no line), holds a
// bounded number of descriptors on the way, and still does the entries listed after the chain.
TEST_F(WorldWritableTest, ADeepChainIsCutAtTheCapOnceAndTheRestOfTheTreeIsStillDone) {
    const fs::path tree = folder.makeFolder("tree", 0700);
    const std::optional<uid_t> other =
        ::geteuid() == 0 ? std::optional<uid_t>(test::kUnprivilegedUid) : std::nullopt;
    test::makeFolderChain(tree, "d", 2100, 0700, other);
    test::makeFolderChain(tree, "e", kWorldWritableMaxDepth + 3, 0700, other);
    struct Cleanup {
        fs::path tree;
        ~Cleanup() {
            test::removeFolderChain(tree, "d");
            test::removeFolderChain(tree, "e");
        }
    } cleanup{tree};
    // Siblings until one is listed after the deep chain.
    std::vector<fs::path> siblings;
    const auto listedAfterChain = [&] {
        const std::vector<std::string> order = test::listingOrder(tree);
        return std::find(order.begin(), order.end(), "d") + 1 != order.end();
    };
    while (siblings.size() < 64 && (siblings.size() < 2 || !listedAfterChain()))
        siblings.push_back(folder.writeFile("tree/s" + std::to_string(siblings.size()), "x", 0600));
    ASSERT_TRUE(listedAfterChain());

    const int lowestFree = ::open("/", O_PATH | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    // Descriptors for the walk and a few to spare: one per level of the chain would run out.
    int highestEntryFd = 0;
    test::LogCapture log;
    boost::system::error_code error;
    {
        const test::DescriptorLimit limit(static_cast<rlim_t>(lowestFree) + kWorldWritableMaxDepth + 16);
        ASSERT_TRUE(limit.ok());
        makeWorldWritableRecursive(tree, error, [&](const fs::path&, int entry, bool) {
            highestEntryFd = std::max(highestEntryFd, entry);
            return false;
        });
    }

    EXPECT_FALSE(error) << error.message();
    // One listing per level and the entry at hand.
    EXPECT_LE(highestEntryFd, lowestFree + static_cast<int>(kWorldWritableMaxDepth) + 2);
    for (const fs::path& sibling : siblings)
        EXPECT_EQ(fileMode(sibling), 0777u) << sibling;
    for (const char* name : {"d", "e"}) {
        EXPECT_EQ(fileMode(test::folderChainPath(tree, name, kWorldWritableMaxDepth)), 0777u) << name;
        EXPECT_EQ(fileMode(test::folderChainPath(tree, name, kWorldWritableMaxDepth + 1)), 0700u) << name;
    }
    const std::vector<std::wstring> warnings = log.warningTexts();
    ASSERT_EQ(warnings.size(), 1u);
    const auto capWarning = [&](const char* name) {
        return L"Not setting permissions below '" +
               test::folderChainPath(tree, name, kWorldWritableMaxDepth).wstring() + L"': it lies " +
               std::to_wstring(kWorldWritableMaxDepth) + L" folders deep";
    };
    EXPECT_TRUE(warnings[0] == capWarning("d") || warnings[0] == capWarning("e")) << wideToUtf8(warnings[0]);
}

// Another account removes entries, or puts a link in place of one, after the walk listed them: each
// such entry is passed over, a vanished one named in a warning, and every other sibling is done.
TEST_F(WorldWritableTest, EntriesGoneOrSwappedAfterTheListingArePassedOver) {
    const fs::path tree = folder.makeFolder("tree", 0700);
    const fs::path outside = folder.makeFolder("outside", 0700);
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        std::string name = "s";
        name += std::to_string(i);
        names.push_back(std::move(name));
        if (i % 2 == 0)
            folder.makeFolder("tree/" + names.back() + "/inner", 0700);
        else
            folder.writeFile("tree/" + names.back(), "x", 0600);
    }
    // Every fifth entry vanishes; the one after it becomes a link to a folder outside the tree.
    const auto vanishes = [](const std::string& name) { return std::stoi(name.substr(1)) % 5 == 0; };
    const auto linked = [](const std::string& name) { return std::stoi(name.substr(1)) % 5 == 1; };
    struct Hook {
        explicit Hook(WorldWritableListingHook hook) { setWorldWritableListingHook(std::move(hook)); }
        ~Hook() { setWorldWritableListingHook({}); }
    } hook([&](int, const char* name) {
        const std::string entry = name;
        if (entry.starts_with("s") && (vanishes(entry) || linked(entry))) {
            boost::system::error_code ignored;
            fs::remove_all(tree / entry, ignored);
            if (linked(entry))
                fs::create_directory_symlink(outside, tree / entry);
        }
    });

    test::LogCapture log;
    boost::system::error_code error;
    makeWorldWritableRecursive(tree, error);

    EXPECT_FALSE(error) << error.message();
    std::vector<std::wstring> expected;
    for (const std::string& name : names) {
        if (vanishes(name)) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(tree / name))) << name;
            expected.push_back(L"Could not set permissions on '" + (tree / name).wstring() +
                               L"': No such file or directory");
        } else if (!linked(name)) {
            EXPECT_EQ(fileMode(tree / name), 0777u) << name;
        }
    }
    EXPECT_EQ(fileMode(outside), 0700u);
    std::vector<std::wstring> warnings = log.warningTexts();
    std::sort(warnings.begin(), warnings.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(warnings, expected);
}

// The walk stops at the first entry the running user may not change; entries after it in listing
// order stay as they were. Needs a real second account: root may change anything.
TEST_F(WorldWritableTest, RecursiveFormStopsAtTheFirstEntryOfAnotherUser) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path tree = folder.makeFolder("tree", 0755);
    for (const char* name : {"e1", "e2", "e3", "e4", "e5", "e6"})
        folder.writeFile(std::string("tree/") + name, "x", 0600);
    ASSERT_EQ(::chown(tree.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);

    std::vector<std::string> order;
    DIR* dir = ::opendir(tree.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* item = ::readdir(dir))
        if (item->d_name[0] != '.')
            order.push_back(item->d_name);
    ::closedir(dir);
    ASSERT_EQ(order.size(), 6u);
    // The second entry in listing order stays root's; every other entry belongs to the test user.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i != 1) {
            ASSERT_EQ(::chown((tree / order[i]).c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
        }
    }

    const test::RunResult result =
        test::runHelperAsUser("runtime_probe", {"world-writable-recursive", tree.string()});
    EXPECT_TRUE(result.exitedWith(1)) << result.output;
    EXPECT_EQ(result.output, "error=" + std::to_string(EPERM) + "\n");
    EXPECT_EQ(fileMode(tree), 0777u);
    EXPECT_EQ(fileMode(tree / order[0]), 0777u);
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(fileMode(tree / order[i]), 0600u) << order[i];
}

}  // namespace
}  // namespace qm

#include "engine/remove_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cstddef>
#include <functional>
#include <string>
#include <system_error>

#include "engine/file_commands.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/folder_chain.h"
#include "tests/support/forked_child.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::openDescriptors;
using test::readFileText;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Sets the step hook of the walk while it lives.
class StepHook {
  public:
    explicit StepHook(RemoveTreeStepHook hook) { setRemoveTreeStepHook(std::move(hook)); }
    ~StepHook() { setRemoveTreeStepHook({}); }
    StepHook(const StepHook&) = delete;
    StepHook& operator=(const StepHook&) = delete;
};

void check(bool done, const char* what) {
    if (!done)
        throw std::system_error(errno, std::generic_category(), what);
}

// What another account plants: folder/name, `depth` folders deep, all of uid 65534; every level also
// holds a file, a link to `outside` and a link to the level above.
void plantChain(const fs::path& folder, const std::string& name, std::size_t depth, const fs::path& outside) {
    UniqueFd at(::open(folder.c_str(), kFolderFlags));
    check(at.valid(), "open the folder");
    for (std::size_t level = 0; level < depth; ++level) {
        check(::mkdirat(at.get(), name.c_str(), 0700) == 0, "make a folder");
        UniqueFd next(::openat(at.get(), name.c_str(), kFolderFlags));
        check(next.valid() && ::fchown(next.get(), test::kUnprivilegedUid, test::kUnprivilegedGid) == 0,
              "own a folder");
        at = std::move(next);
        check(
            ::symlinkat(outside.c_str(), at.get(), "outside") == 0 && ::symlinkat("..", at.get(), "up") == 0,
            "plant links");
        UniqueFd file(::openat(at.get(), "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        check(file.valid() && ::write(file.get(), "x", 1) == 1, "write a file");
        for (const char* owned : {"outside", "up", "file"})
            check(::fchownat(at.get(), owned, test::kUnprivilegedUid, test::kUnprivilegedGid,
                             AT_SYMLINK_NOFOLLOW) == 0,
                  "own an entry");
    }
}

class RemoveTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::processSandboxRoot();  // the file commands log to the sandbox
        outside_ = root_ / "outside";
        temp_.makeFolder("outside", 0755);
        temp_.writeFile("outside/kept.txt", "kept", 0644);
        temp_.writeFile("beside.txt", "beside", 0644);
        area_ = root_ / "area";
        temp_.makeFolder("area", 0777);
    }
    void TearDown() override { test::removeFolderChain(area_, "c"); }

    // Nothing but the tree went: its folder, the file beside it and what links pointed to.
    void expectOnlyTheTreeGone() const {
        EXPECT_FALSE(fs::exists(fs::symlink_status(area_ / "c")));
        EXPECT_TRUE(fs::is_directory(area_));
        EXPECT_EQ(readFileText(outside_ / "kept.txt"), "kept");
        EXPECT_EQ(readFileText(root_ / "beside.txt"), "beside");
    }

    // On a disk a folder's removal can cost milliseconds; the walk does the same on any file system.
    // "/tmp/.." names "/": the folder is made in /dev/shm when there is one.
    test::TempFolder temp_{fs::is_directory("/dev/shm") ? "../dev/shm/qm-test-" : "qm-test-"};
    const fs::path root_ = fs::canonical(temp_.path());  // without the ".." above
    fs::path outside_;
    fs::path area_;
};

// A chain a thousand times deeper than the open-file limit goes, in a child whose limit is 64.
TEST_F(RemoveTreeTest, DeepPlantedChainsGoUnderAnOpenFileLimitOf64) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    for (const std::size_t depth : {std::size_t{2000}, std::size_t{100000}}) {
        SCOPED_TRACE(depth);
        test::makeFolderChain(area_, "c", depth, 0700, test::kUnprivilegedUid);
        test::ForkedChild child = test::forkChild([&] {
            const rlimit limit{64, 64};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return 2;
            boost::system::error_code error;
            removeTree(area_ / "c", error);
            if (error)
                std::fprintf(stderr, "removeTree: %s\n", error.message().c_str());
            return error ? 1 : 0;
        });
        EXPECT_EQ(child.wait(), 0);
        expectOnlyTheTreeGone();
    }
}

// Each level with a file, a link out of the tree and a link back up: only the links themselves go,
// and the walk never holds more than a few descriptors.
TEST_F(RemoveTreeTest, LinksAtEveryLevelAreRemovedNeverFollowedWithFewDescriptors) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    plantChain(area_, "c", 2000, outside_);
    const std::size_t before = openDescriptors();
    std::size_t most = before;
    std::size_t deepest = 0;
    const StepHook hook([&](int, std::size_t depth) {
        most = std::max(most, openDescriptors());
        deepest = std::max(deepest, depth);
    });

    boost::system::error_code error;
    removeTree(area_ / "c", error);

    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(deepest, 1999u);
    EXPECT_LE(most, before + 3);
    expectOnlyTheTreeGone();
}

// Another account moves a folder of the chain out of the tree while the walk is below it: the walk
// stops when ".." leads elsewhere, names the moved folder, and never works in the folder it landed in.
TEST_F(RemoveTreeTest, AChainMovedDuringTheWalkStopsItWithTheFolderNamed) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    test::makeFolderChain(area_, "c", 2000, 0700, test::kUnprivilegedUid);
    // What a walk that trusted ".." would remove next, having landed in "outside".
    temp_.makeFolder("outside/c", 0755);
    bool moved = false;
    const StepHook hook([&](int, std::size_t depth) {
        if (depth == 1500 && !moved) {
            moved = true;
            fs::rename(test::folderChainPath(area_, "c", 500), outside_ / "moved");
        }
    });

    std::wstring text;
    const CommandResult result = executeCommand({L"delete", utf8ToWide((area_ / "c").string())}, text);

    ASSERT_TRUE(moved);
    EXPECT_EQ(result, CommandResult::Failed);
    const std::wstring chain = utf8ToWide((area_ / "c").string());
    EXPECT_EQ(text, L"Could not delete '" + chain + L"': '" + chain +
                        L"/c/c/c/... 493 folders .../c/c/c': Folder was moved elsewhere while it was being "
                        L"deleted");
    // The moved folder was entered before it moved; beside it nothing changed.
    EXPECT_TRUE(fs::is_directory(outside_ / "moved"));
    EXPECT_TRUE(fs::is_directory(outside_ / "c"));
    EXPECT_EQ(readFileText(outside_ / "kept.txt"), "kept");
    EXPECT_TRUE(fs::is_directory(test::folderChainPath(area_, "c", 499)));
}

// A subfolder the walk has listed is swapped for a link to a folder outside the tree before the walk
// goes into it: the link is removed, never followed.
TEST_F(RemoveTreeTest, ASubfolderSwappedForALinkAfterTheListingIsNotFollowed) {
    temp_.writeFile("area/c/sub/file", "x", 0644);
    const UniqueFd top(::open(root_.c_str(), kFolderFlags));
    ASSERT_TRUE(top.valid());
    bool swapped = false;
    const StepHook hook([&](int folder, std::size_t depth) {
        if (depth == 0 && !swapped) {
            swapped = true;
            ASSERT_EQ(::renameat(folder, "sub", top.get(), "moved"), 0);
            ASSERT_EQ(::symlinkat(outside_.c_str(), folder, "sub"), 0);
        }
    });

    boost::system::error_code error;
    removeTree(area_ / "c", error);

    ASSERT_TRUE(swapped);
    EXPECT_FALSE(error) << error.message();
    expectOnlyTheTreeGone();
    EXPECT_EQ(readFileText(root_ / "moved/file"), "x");
}

// A folder removed by its identity: what was put at its name after the caller opened it, folder,
// link or file, stays whole; the folder itself goes.
TEST_F(RemoveTreeTest, AFolderRemovedByItsIdentityLeavesWhateverTookItsName) {
    enum class Swap { None, Folder, Link, File };
    struct Case {
        const char* name;
        Swap swap;
    };
    for (const Case c : {Case{"the folder itself", Swap::None}, Case{"another folder", Swap::Folder},
                         Case{"a link to a folder", Swap::Link}, Case{"a file", Swap::File}}) {
        SCOPED_TRACE(c.name);
        temp_.writeFile("area/c/sub/file", "x", 0644);
        const UniqueFd held(::open((area_ / "c").c_str(), kFolderFlags));
        ASSERT_TRUE(held.valid());
        struct stat identity {};
        ASSERT_EQ(::fstat(held.get(), &identity), 0);
        if (c.swap != Swap::None) {
            fs::rename(area_ / "c", root_ / "moved");
            if (c.swap == Swap::Folder)
                temp_.writeFile("area/c/theirs", "theirs", 0644);
            else if (c.swap == Swap::Link)
                fs::create_directory_symlink(outside_, area_ / "c");
            else
                temp_.writeFile("area/c", "theirs", 0644);
        }
        const UniqueFd area(::open(area_.c_str(), kFolderFlags));
        ASSERT_TRUE(area.valid());

        boost::system::error_code error;
        removeFolderAt(area.get(), "c", identity.st_dev, identity.st_ino, error);

        if (c.swap == Swap::None) {
            EXPECT_FALSE(error) << error.message();
            expectOnlyTheTreeGone();
            continue;
        }
        EXPECT_EQ(error, boost::system::error_code(kRemoveTreeNotExpected, removeTreeCategory()));
        EXPECT_TRUE(fs::exists(fs::symlink_status(area_ / "c")));
        if (c.swap == Swap::Folder) {
            EXPECT_EQ(readFileText(area_ / "c/theirs"), "theirs");
        } else if (c.swap == Swap::File) {
            EXPECT_EQ(readFileText(area_ / "c"), "theirs");
        }
        EXPECT_EQ(readFileText(outside_ / "kept.txt"), "kept");
        EXPECT_EQ(readFileText(root_ / "moved/sub/file"), "x");
        fs::remove_all(area_ / "c");
        fs::remove_all(root_ / "moved");
    }
}

// A folder of many entries of every kind: files, empty folders, links and folders holding a file.
TEST_F(RemoveTreeTest, AWideFolderGoesWhole) {
    const fs::path wide = temp_.makeFolder("area/c", 0755);
    for (int i = 0; i < 20000; ++i) {
        const std::string name = std::to_string(i);
        switch (i % 4) {
            case 0:
                temp_.writeFile("area/c/" + name, "x", 0600);
                break;
            case 1:
                fs::create_directory(wide / name);
                break;
            case 2:
                fs::create_symlink(outside_, wide / name);
                break;
            default:
                temp_.writeFile("area/c/" + name + "/inner", "y", 0600);
        }
    }

    boost::system::error_code error;
    removeTree(area_ / "c", error);

    EXPECT_FALSE(error) << error.message();
    expectOnlyTheTreeGone();
}

void* removeOnSmallStack(void* path) {
    boost::system::error_code error;
    removeTree(*static_cast<const fs::path*>(path), error);
    return error ? path : nullptr;
}

// The walk's stack does not grow with the depth: a deep chain goes on a thread with a 64 KiB stack.
TEST_F(RemoveTreeTest, TheStackDoesNotGrowWithTheDepth) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    test::makeFolderChain(area_, "c", 5000, 0700, test::kUnprivilegedUid);
    const fs::path chain = area_ / "c";
    test::ForkedChild child = test::forkChild([&] {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 64 * 1024);
        pthread_t thread;
        if (pthread_create(&thread, &attributes, removeOnSmallStack, const_cast<fs::path*>(&chain)) != 0)
            return 2;
        void* failed = nullptr;
        pthread_join(thread, &failed);
        return failed == nullptr ? 0 : 1;
    });
    EXPECT_EQ(child.wait(), 0);
    expectOnlyTheTreeGone();
}

}  // namespace
}  // namespace qm

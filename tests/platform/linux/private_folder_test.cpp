#include "platform/linux/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "platform/linux/process_mutex.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/ci_skip.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

class PrivateFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        struct stat info {};
        ASSERT_EQ(::stat(home().c_str(), &info), 0);
        homeMode_ = info.st_mode & 07777;
    }
    void TearDown() override {
        boost::system::error_code ignored;
        if (fs::exists(parked(), ignored)) {
            fs::remove_all(home(), ignored);
            fs::rename(parked(), home(), ignored);
        }
        ::chown(home().c_str(), ::geteuid(), ::getegid());
        ::chmod(home().c_str(), homeMode_);
        fs::remove_all(tmpFolder(), ignored);
        fs::remove_all(home() / ".quillmarsh", ignored);
    }

    static fs::path home() { return test::processSandboxRoot().home(); }
    static fs::path parked() { return home().string() + ".parked"; }
    static fs::path tmpFolder() {
        return test::processSandboxRoot().tmp() / (".quillmarsh-" + std::to_string(::geteuid()));
    }

    mode_t homeMode_ = 0;
};

// Only the home folder's owner and mode decide, and only this user or root can change them: so
// every instance of a user picks the same folder, whatever stands in "/tmp".
TEST_F(PrivateFolderTest, TheHomeFolderIsUsedOnlyWhenItIsThisUsersAndNobodyElseMayWriteIt) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool inHome;
    };
    const Case cases[] = {
        {"home of this user, mode 0755", [] { ASSERT_EQ(::chmod(home().c_str(), 0755), 0); }, true},
        {"home of this user, mode 0700", [] { ASSERT_EQ(::chmod(home().c_str(), 0700), 0); }, true},
        {"home writable by its group", [] { ASSERT_EQ(::chmod(home().c_str(), 0775), 0); }, false},
        {"home writable by everyone", [] { ASSERT_EQ(::chmod(home().c_str(), 0777), 0); }, false},
        {"no home", [] { fs::rename(home(), parked()); }, false},
        {"home is a file",
         [] {
             fs::rename(home(), parked());
             std::ofstream(home().string()) << "x";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Something planted in /tmp under the name changes nothing.
        fs::create_directories(tmpFolder());
        EXPECT_EQ(privateFolderPath(), c.inHome ? home() / ".quillmarsh" : tmpFolder());
        TearDown();
    }
}

// A lock held in this user's private folder in "/tmp" (a first instance that started before the home
// folder existed) keeps that folder in force; one in a folder others may enter or own never does.
TEST_F(PrivateFolderTest, AHeldLockInThisUsersFolderInTmpKeepsItInForce) {
    struct Case {
        const char* name;
        mode_t folderMode;
        bool ofAnotherAccount;
        bool held;
        bool inTmp;
    };
    const Case cases[] = {
        {"held, private folder", 0700, false, true, true},
        {"not held", 0700, false, false, false},
        {"held, folder open to others", 0777, false, true, false},
        {"held, folder of another account", 0700, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ofAnotherAccount && ::geteuid() != 0)
            continue;  // said below
        // The first instance takes its lock while the home folder does not qualify yet.
        ASSERT_EQ(::chmod(home().c_str(), 0777), 0);
        ProcessMutex first;
        ASSERT_TRUE(first.acquire(L"instance")) << wideToUtf8(first.failure());
        ASSERT_TRUE(fs::exists(tmpFolder() / "instance.lock"));
        if (!c.held)
            first.close();
        ASSERT_EQ(::chmod(home().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(tmpFolder().c_str(), c.folderMode), 0);
        if (c.ofAnotherAccount) {
            ASSERT_EQ(::chown(tmpFolder().c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
        }
        EXPECT_EQ(privateFolderPath(), c.inTmp ? tmpFolder() : home() / ".quillmarsh");
        first.close();
        boost::system::error_code ignored;
        fs::remove_all(tmpFolder(), ignored);
    }
    QM_REQUIRE_ROOT("for the row of a folder of another account");
}

TEST_F(PrivateFolderTest, AHomeOfAnotherAccountIsNotUsed) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    ASSERT_EQ(::chmod(home().c_str(), 0755), 0);
    ASSERT_EQ(::chown(home().c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    EXPECT_EQ(privateFolderPath(), tmpFolder());
}

TEST_F(PrivateFolderTest, TheFolderIsMadePrivateAndOnlyAFolderOfThisUserIsUsed) {
    ASSERT_EQ(::chmod(home().c_str(), 0777), 0);  // the folder in /tmp, where others can plant
    std::wstring problem;
    EXPECT_FALSE(openPrivateFolder(false, problem)) << "not made when not asked to";
    EXPECT_FALSE(fs::exists(tmpFolder()));
    EXPECT_EQ(problem, L"'" + utf8ToWide(tmpFolder().string()) + L"': " + utf8ToWide(std::strerror(ENOENT)));

    problem.clear();
    EXPECT_TRUE(openPrivateFolder(true, problem));
    EXPECT_TRUE(problem.empty());
    struct stat info {};
    ASSERT_EQ(::lstat(tmpFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    // One of this user's that was opened up is closed again.
    ASSERT_EQ(::chmod(tmpFolder().c_str(), 0777), 0);
    EXPECT_TRUE(openPrivateFolder(true, problem));
    ASSERT_EQ(::lstat(tmpFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // A link to a folder of this user's, or a file, is never used.
    test::TempFolder elsewhere;
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        fs::remove_all(tmpFolder());
        if (link)
            fs::create_directory_symlink(elsewhere.path(), tmpFolder());
        else
            std::ofstream(tmpFolder().string()) << "x";
        problem.clear();
        EXPECT_FALSE(openPrivateFolder(true, problem));
        EXPECT_EQ(problem, L"'" + utf8ToWide(tmpFolder().string()) + L"': not a folder (another account's?)");
    }
}

}  // namespace
}  // namespace qm

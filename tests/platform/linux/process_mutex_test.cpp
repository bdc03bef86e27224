// Fork-based: POSIX record locks belong to a process, so the other instance is a forked child.
// Not in the ThreadSanitizer list.
#include "platform/linux/process_mutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/ci_skip.h"
#include "tests/support/forked_child.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {
namespace fs = boost::filesystem;
using test::forkChild;
using test::ForkedChild;
using test::SyncPipe;

// True when pid sleeps in the system (nanosleep or clock_nanosleep): a later instance that waits
// for the first one to finish starting sleeps between its looks at the lock.
bool isSleeping(pid_t pid) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    return syscall >> number && (number == "35" || number == "230");
}

// Polls until pid sleeps or ends; a safety-net timeout only.
bool waitUntilSleeping(const ForkedChild& child) {
    return test::waitUntil([&] { return isSleeping(child.pid()) || !child.running(); }) && child.running();
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & (S_IFMT | 07777) : 0;
}

class ProcessMutexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::processSandboxRoot();
        name = L"qm-test-" + utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               L"-" + std::to_wstring(::getpid());
    }
    void TearDown() override {
        boost::system::error_code ignored;
        fs::remove_all(ProcessMutex::lockFolderPath(name), ignored);
        fs::remove(ProcessMutex::homeLockFilePath(name), ignored);
    }
    std::wstring name;
};

TEST_F(ProcessMutexTest, FirstCallerWinsWithAPrivateLockFileBelowTheRoot) {
    ProcessMutex mutex;
    EXPECT_FALSE(mutex.isOwner());
    ASSERT_TRUE(mutex.acquire(name));
    EXPECT_TRUE(mutex.isOwner());
    EXPECT_TRUE(mutex.failure().empty());
    const fs::path folder = ProcessMutex::lockFolderPath(name);
    EXPECT_EQ(folder, test::processSandboxRoot().tmp() /
                          ("." + wideToUtf8(name) + "-" + std::to_string(::geteuid())));
    EXPECT_EQ(ProcessMutex::lockFilePath(name), folder / "lock");
    EXPECT_EQ(modeOf(folder), 0700u | S_IFDIR);
    EXPECT_EQ(modeOf(folder / "lock"), 0600u | S_IFREG);
    EXPECT_FALSE(fs::exists(ProcessMutex::homeLockFilePath(name)));
    mutex.close();
    EXPECT_FALSE(mutex.isOwner());
    mutex.close();  // harmless when not held
}

TEST_F(ProcessMutexTest, SecondProcessWaitsForReleaseWaitersThenHearsNotFirst) {
    ProcessMutex mutex;
    ASSERT_TRUE(mutex.acquire(name));
    ForkedChild child = forkChild([&] {
        ProcessMutex later;
        return later.acquire(name) ? 10 : 20;
    });
    ASSERT_TRUE(waitUntilSleeping(child)) << "the later instance did not wait for the first";
    mutex.releaseWaiters();
    EXPECT_EQ(child.wait(), 20);
    EXPECT_TRUE(mutex.isOwner());

    // Once the first instance runs (byte 1 released), a later one hears "not first" without waiting.
    ForkedChild another = forkChild([&] { return ProcessMutex().acquire(name) ? 10 : 20; });
    EXPECT_EQ(another.wait(), 20);
}

// A first instance that never finishes starting (hung, or stopped in a debugger) keeps byte 1: the
// later one goes on as a later instance after its wait instead of hanging with it.
TEST_F(ProcessMutexTest, ALaterInstanceWaitsForAStuckFirstOneOnlySoLong) {
    ProcessMutex mutex;
    ASSERT_TRUE(mutex.acquire(name));
    ForkedChild child = forkChild([&] {
        ProcessMutex later;
        return later.acquire(name, std::chrono::milliseconds(200)) ? 10 : 20;
    });
    EXPECT_EQ(child.wait(std::chrono::seconds(20)), 20);
    EXPECT_TRUE(mutex.isOwner());
}

TEST_F(ProcessMutexTest, NextProcessWinsAfterTheHolderClosesOrDies) {
    {
        ProcessMutex mutex;
        ASSERT_TRUE(mutex.acquire(name));
        mutex.releaseWaiters();
        mutex.close();
        ForkedChild child = forkChild([&] { return ProcessMutex().acquire(name) ? 10 : 20; });
        EXPECT_EQ(child.wait(), 10);
    }
    SyncPipe holding;
    SyncPipe never;
    ForkedChild holder = forkChild([&] {
        ProcessMutex mutex;
        if (!mutex.acquire(name))
            return 1;
        mutex.releaseWaiters();
        holding.signal();
        never.wait(std::chrono::seconds(60));  // killed long before
        return 2;
    });
    ASSERT_TRUE(holding.wait());
    ProcessMutex mutex;
    EXPECT_FALSE(mutex.acquire(name));
    EXPECT_EQ(holder.kill(), 128 + SIGKILL);
    EXPECT_TRUE(mutex.acquire(name));
}

TEST_F(ProcessMutexTest, ExistingLockFileIsNotTruncated) {
    const fs::path lockFile = ProcessMutex::lockFilePath(name);
    fs::create_directory(lockFile.parent_path());
    { std::ofstream(lockFile.string()) << "left behind"; }
    ProcessMutex mutex;
    EXPECT_TRUE(mutex.acquire(name));
    EXPECT_EQ(test::readFileText(lockFile), "left behind");
}

// Whatever stands at the names in the shared folder (a link, a fifo, a file) is never written,
// waited on or locked: the lock goes to the user's home folder, so nothing planted there keeps this
// user out.
TEST_F(ProcessMutexTest, NamesTakenInTheSharedFolderSendTheLockToTheHomeFolder) {
    test::TempFolder elsewhere;
    const fs::path victimFolder = elsewhere.makeFolder("victim");
    const fs::path victim = elsewhere.writeFile("victim/lock", "keep", 0600);
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> plant;
    };
    const Case cases[] = {
        {"the folder is a link to one of this user's",
         [&](const fs::path& folder) { fs::create_directory_symlink(victimFolder, folder); }},
        {"the folder is a regular file",
         [](const fs::path& folder) { std::ofstream(folder.string()) << "x"; }},
        {"the folder is a fifo",
         [](const fs::path& folder) { ASSERT_EQ(::mkfifo(folder.c_str(), 0666), 0); }},
        {"the lock file is a link",
         [&](const fs::path& folder) {
             fs::create_directory(folder);
             fs::create_symlink(victim, folder / "lock");
         }},
        {"the lock file is a fifo",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             ASSERT_EQ(::mkfifo((folder / "lock").c_str(), 0600), 0);
         }},
        {"the lock file has a second name",
         [&](const fs::path& folder) {
             fs::create_directory(folder);
             fs::create_hard_link(victim, folder / "lock");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        c.plant(ProcessMutex::lockFolderPath(name));
        test::LogCapture log;
        ProcessMutex mutex;
        // And at once: a fifo is never opened for real, so it never blocks.
        EXPECT_TRUE(mutex.acquire(name, std::chrono::milliseconds(0)));
        EXPECT_EQ(log.countContaining(L"Cannot use the lock file: "), 1);
        EXPECT_EQ(modeOf(ProcessMutex::homeLockFilePath(name)), 0600u | S_IFREG);
        EXPECT_EQ(test::readFileText(victim), "keep");
        EXPECT_EQ(modeOf(victim), 0600u | S_IFREG);
    }
}

// Another account can take this user's folder name in "/tmp", open to all with a lock file open to
// all, and hold that file's bytes for ever: this user's lock is not there, so it never waits.
TEST_F(ProcessMutexTest, ALockFilePlantedAndHeldByAnotherAccountNeverHoldsThisUser) {
    QM_REQUIRE_ROOT("to plant files of another account");
    const fs::path folder = ProcessMutex::lockFolderPath(name);
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const fs::path lockFile = ProcessMutex::lockFilePath(name);
    UniqueFd(::open(lockFile.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666));
    ASSERT_EQ(::chmod(lockFile.c_str(), 0666), 0);
    ASSERT_EQ(::chown(folder.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    ASSERT_EQ(::chown(lockFile.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    SyncPipe holding;
    SyncPipe never;
    ForkedChild holder = forkChild([&] {
        const UniqueFd fd(::open(lockFile.c_str(), O_RDWR | O_CLOEXEC));
        struct flock bytes {};
        bytes.l_type = F_WRLCK;
        bytes.l_whence = SEEK_SET;
        bytes.l_len = 2;
        if (!fd || ::fcntl(fd.get(), F_SETLK, &bytes) != 0)
            return 1;
        holding.signal();
        never.wait(std::chrono::seconds(60));  // killed long before
        return 2;
    });
    ASSERT_TRUE(holding.wait());
    ProcessMutex mutex;
    EXPECT_TRUE(mutex.acquire(name, std::chrono::milliseconds(100)));
    EXPECT_TRUE(fs::is_regular_file(ProcessMutex::homeLockFilePath(name)));
    EXPECT_EQ(holder.kill(), 128 + SIGKILL);
}

// With no place to lock at all, acquire says why at once and the caller can end.
TEST_F(ProcessMutexTest, NoUsableLockFileFailsAtOnceSayingWhy) {
    const fs::path home = ProcessMutex::homeLockFilePath(name).parent_path();
    const mode_t homeMode = modeOf(home) & 07777;
    std::ofstream(ProcessMutex::lockFolderPath(name).string()) << "taken";
    ASSERT_EQ(::chmod(home.c_str(), 0777), 0);
    test::LogCapture log;
    ProcessMutex mutex;
    const bool acquired = mutex.acquire(name, std::chrono::seconds(30));
    ASSERT_EQ(::chmod(home.c_str(), homeMode), 0);
    EXPECT_FALSE(acquired);
    EXPECT_FALSE(mutex.isOwner());
    const std::wstring failure = mutex.failure();
    EXPECT_EQ(failure.rfind(L"Cannot take the single-instance lock: ", 0), 0u) << failure;
    EXPECT_NE(failure.find(utf8ToWide(ProcessMutex::lockFolderPath(name).string())), std::wstring::npos);
    EXPECT_NE(failure.find(L"'" + utf8ToWide(home.string()) + L"' may be written by other accounts"),
              std::wstring::npos);
    EXPECT_EQ(log.countContaining(failure), 1);
    // A later try that can lock forgets the failure.
    fs::remove(ProcessMutex::lockFolderPath(name));
    EXPECT_TRUE(mutex.acquire(name));
    EXPECT_TRUE(mutex.failure().empty());
}

// Root's lock lies in root's folder: another account has a lock folder of its own and is the first
// instance there, instead of reading "not the first instance" for ever.
TEST_F(ProcessMutexTest, EachAccountLocksInAFolderOfItsOwn) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    ProcessMutex mutex;
    ASSERT_TRUE(mutex.acquire(name));
    mutex.releaseWaiters();
    test::RunOptions options;
    options.environment = {{"QUILLMARSH_ROOT", test::processSandboxRoot().root().string()}};
    const test::RunResult result =
        test::runHelperAsUser("runtime_probe", {"acquire-lock", wideToUtf8(name)}, options);
    EXPECT_TRUE(result.exitedWith(0)) << result.output;
    EXPECT_EQ(result.output, "first\n");
    const fs::path othersFolder = test::processSandboxRoot().tmp() /
                                  ("." + wideToUtf8(name) + "-" + std::to_string(test::kUnprivilegedUid));
    struct stat st {};
    ASSERT_EQ(::lstat(othersFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, test::kUnprivilegedUid);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove_all(othersFolder);
}

}  // namespace
}  // namespace qm

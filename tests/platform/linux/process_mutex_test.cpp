// Fork-based: POSIX record locks belong to a process, so the other instance is a forked child.
// Not in the ThreadSanitizer list.
#include "platform/linux/process_mutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "sdk/src/common/util/utf.h"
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

// True when pid waits for a record lock: /proc/locks lists a blocked request as "N: -> POSIX ...".
bool isBlockedOnRecordLock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, arrow, kind, advisory, type;
        pid_t owner = 0;
        if (fields >> number >> arrow >> kind >> advisory >> type >> owner && arrow == "->" && owner == pid)
            return true;
    }
    return false;
}

// Polls until pid blocks on a lock or ends; a safety-net timeout only.
bool waitUntilBlocked(const ForkedChild& child) {
    return test::waitUntil([&] { return isBlockedOnRecordLock(child.pid()) || !child.running(); }) &&
           isBlockedOnRecordLock(child.pid());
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
        fs::remove(ProcessMutex::lockFilePath(name), ignored);
    }
    std::wstring name;
};

TEST_F(ProcessMutexTest, FirstCallerWinsAndLockFileLiesBelowTheRoot) {
    ProcessMutex mutex;
    EXPECT_FALSE(mutex.isOwner());
    ASSERT_TRUE(mutex.acquire(name));
    EXPECT_TRUE(mutex.isOwner());
    const fs::path lockFile = ProcessMutex::lockFilePath(name);
    EXPECT_EQ(lockFile, test::processSandboxRoot().tmp() / ("." + wideToUtf8(name)));
    EXPECT_TRUE(fs::is_regular_file(lockFile));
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
    ASSERT_TRUE(waitUntilBlocked(child)) << "the later instance did not wait for the first";
    EXPECT_TRUE(child.running());
    mutex.releaseWaiters();
    EXPECT_EQ(child.wait(), 20);
    EXPECT_TRUE(mutex.isOwner());

    // Once the first instance runs (byte 1 released), a later one hears "not first" without waiting.
    ForkedChild another = forkChild([&] { return ProcessMutex().acquire(name) ? 10 : 20; });
    EXPECT_EQ(another.wait(), 20);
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
    { std::ofstream(lockFile.string()) << "left behind"; }
    ProcessMutex mutex;
    EXPECT_TRUE(mutex.acquire(name));
    EXPECT_EQ(test::readFileText(lockFile), "left behind");
}

// A link or fifo planted at the shared name is never written or waited on; the user's own lock
// takes its place, so the planted thing cannot keep this user out for good.
TEST_F(ProcessMutexTest, PlantedLinkOrFifoFallsBackToTheUsersOwnLock) {
    test::TempFolder elsewhere;
    const fs::path victim = elsewhere.writeFile("victim", "keep", 0600);
    const fs::path lockFile = ProcessMutex::lockFilePath(name);
    const fs::path ownLockFile = ProcessMutex::ownLockFilePath(name);
    EXPECT_EQ(ownLockFile.string(), lockFile.string() + "." + std::to_string(::getuid()));

    fs::create_symlink(victim, lockFile);
    {
        test::LogCapture log;
        ProcessMutex mutex;
        EXPECT_TRUE(mutex.acquire(name));
        EXPECT_TRUE(mutex.isOwner());
        EXPECT_EQ(log.countContaining(L"Cannot use the lock file '" + utf8ToWide(lockFile.string())), 1);
    }
    EXPECT_EQ(test::readFileText(victim), "keep");
    EXPECT_TRUE(fs::is_regular_file(ownLockFile));
    fs::remove(lockFile);

    ASSERT_EQ(::mkfifo(lockFile.c_str(), 0666), 0);
    ProcessMutex mutex;
    EXPECT_TRUE(mutex.acquire(name));  // and returns at once instead of waiting for a reader
    fs::remove(ownLockFile);
}

// Root's 0644 lock file cannot be opened by another account: that account uses a lock of its own
// instead of reading "not the first instance" for ever.
TEST_F(ProcessMutexTest, LockFileOfAnotherAccountFallsBackToTheUsersOwnLock) {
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
    const fs::path ownLockFile =
        ProcessMutex::lockFilePath(name) + "." + std::to_string(test::kUnprivilegedUid);
    struct stat st {};
    ASSERT_EQ(::lstat(ownLockFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, test::kUnprivilegedUid);
    fs::remove(ownLockFile);
}

}  // namespace
}  // namespace qm

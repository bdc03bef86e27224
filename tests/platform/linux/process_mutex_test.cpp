// Fork-based: POSIX record locks belong to a process, so the other instance is a forked child.
// Not in the ThreadSanitizer list.
#include "platform/linux/process_mutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/named_pipe.h"
#include "platform/linux/posix/unique_fd.h"
#include "platform/linux/private_folder.h"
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

// The calls a sleep blocks in, as this machine numbers them: the numbers differ between
// architectures, and some lack the older call.
const std::vector<long>& sleepCalls() {
    static const std::vector<long> calls{
#ifdef SYS_nanosleep
        SYS_nanosleep,
#endif
#ifdef SYS_clock_nanosleep
        SYS_clock_nanosleep,
#endif
#ifdef SYS_clock_nanosleep_time64
        SYS_clock_nanosleep_time64,
#endif
    };
    return calls;
}

// True when pid (or a thread id) sleeps in the system: a later instance that waits for the first
// one to finish starting sleeps between its looks at the lock.
bool isSleeping(pid_t pid) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;  // "running" reads as no number
    return syscall >> number && std::ranges::find(sleepCalls(), number) != sleepCalls().end();
}

// Polls until pid sleeps or ends; a safety-net timeout only.
bool waitUntilSleeping(const ForkedChild& child) {
    return test::waitUntil([&] { return isSleeping(child.pid()) || !child.running(); }) && child.running();
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & (S_IFMT | 07777) : 0;
}

// The probe itself: a thread of this process that sleeps is seen sleeping. Without it, a probe
// that knew no call of this machine would let the tests below pass while checking nothing.
TEST(SleepProbe, SeesAThreadThatSleeps) {
    ASSERT_FALSE(sleepCalls().empty());
    std::atomic<pid_t> tid{0};
    std::atomic<bool> stop{false};
    std::thread sleeper([&] {
        tid = ::gettid();
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    ASSERT_TRUE(test::waitUntil([&] { return tid != 0; }));
    EXPECT_TRUE(test::waitUntil([&] { return isSleeping(tid); }));
    stop = true;
    sleeper.join();
    EXPECT_FALSE(isSleeping(::getpid())) << "this thread runs";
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

TEST_F(ProcessMutexTest, FirstCallerWinsWithAPrivateLockFileInThePrivateFolder) {
    ProcessMutex mutex;
    EXPECT_FALSE(mutex.isOwner());
    ASSERT_TRUE(mutex.acquire(name));
    EXPECT_TRUE(mutex.isOwner());
    EXPECT_TRUE(mutex.failure().empty());
    const fs::path lockFile = ProcessMutex::lockFilePath(name);
    EXPECT_EQ(lockFile, privateFolderPath() / (wideToUtf8(name) + ".lock"));
    EXPECT_EQ(modeOf(lockFile.parent_path()), 0700u | S_IFDIR);
    EXPECT_EQ(modeOf(lockFile), 0600u | S_IFREG);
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

// With no time to wait, a later instance hears "not first" without sleeping once: a wait without a
// deadline would sleep here, which shows at once instead of when a safety net runs out.
TEST_F(ProcessMutexTest, ALaterInstanceWithNoTimeToWaitNeverSleeps) {
    ProcessMutex mutex;
    ASSERT_TRUE(mutex.acquire(name));
    ForkedChild child =
        forkChild([&] { return ProcessMutex().acquire(name, std::chrono::milliseconds(0)) ? 10 : 20; });
    ASSERT_TRUE(test::waitUntil([&] { return !child.running() || isSleeping(child.pid()); }));
    EXPECT_FALSE(child.running()) << "the later instance sleeps: its wait has no deadline";
    EXPECT_EQ(child.wait(std::chrono::seconds(1)), 20);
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
    fs::create_directories(lockFile.parent_path());
    { std::ofstream(lockFile.string()) << "left behind"; }
    ProcessMutex mutex;
    EXPECT_TRUE(mutex.acquire(name));
    EXPECT_EQ(test::readFileText(lockFile), "left behind");
}

// The names this user's lock takes in the sandbox's shared "/tmp", found by taking it once in a
// child process; they are removed again.
std::vector<std::string> namesTakenInTmp(const std::wstring& name) {
    const fs::path tmp = test::processSandboxRoot().tmp();
    const auto entries = [&] {
        std::set<std::string> names;
        for (fs::directory_iterator entry(tmp), end; entry != end; ++entry)
            names.insert(entry->path().filename().string());
        return names;
    };
    const std::set<std::string> before = entries();
    ForkedChild probe = forkChild([&] { return ProcessMutex().acquire(name) ? 10 : 20; });
    EXPECT_EQ(probe.wait(), 10);
    std::vector<std::string> taken;
    for (const std::string& entry : entries())
        if (before.count(entry) == 0)
            taken.push_back(entry);
    for (const std::string& entry : taken)
        fs::remove_all(tmp / entry);
    return taken;
}

// Another account (uid 65534 when run as root) holds this user's names in the shared "/tmp" while
// the user's first instance starts, then lets go: the next instance must still find the first one's
// lock. At most one instance is ever first, and a user with a private home is never kept out.
TEST_F(ProcessMutexTest, WhatAnotherAccountTakesThenReleasesInTmpNeverMakesASecondFirstInstance) {
    const fs::path home = test::processSandboxRoot().home();
    const mode_t homeMode = modeOf(home) & 07777;
    const fs::path tmp = test::processSandboxRoot().tmp();
    for (const bool privateHome : {true, false}) {
        SCOPED_TRACE(privateHome ? "private home" : "home open to others");
        ASSERT_EQ(::chmod(home.c_str(), privateHome ? 0755 : 0777), 0);
        // The user's folder does not exist yet when the other account takes the names.
        fs::remove_all(privateFolderPath());
        const std::vector<std::string> taken = namesTakenInTmp(name);
        EXPECT_EQ(taken.empty(), privateHome) << "a lock in /tmp only for a user without a private home";
        for (const std::string& entry : taken) {
            std::ofstream((tmp / entry).string()) << "taken";
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown((tmp / entry).c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
            }
        }
        ProcessMutex first;
        const bool firstWon = first.acquire(name, std::chrono::milliseconds(0));
        first.releaseWaiters();
        for (const std::string& entry : taken)
            fs::remove(tmp / entry);
        ForkedChild next = forkChild([&] { return ProcessMutex().acquire(name) ? 10 : 20; });
        const int nextResult = next.wait();
        EXPECT_FALSE(firstWon && nextResult == 10) << "two first instances of one user";
        if (privateHome) {
            EXPECT_TRUE(firstWon);
            EXPECT_EQ(nextResult, 20);
        } else {
            EXPECT_FALSE(firstWon) << "locked where another account's name stood";
            EXPECT_EQ(first.failure().rfind(L"Cannot take the single-instance lock: ", 0), 0u);
        }
        first.close();
        TearDown();
        fs::remove_all(privateFolderPath());
    }
    ASSERT_EQ(::chmod(home.c_str(), homeMode), 0);
}

// A first instance starts while the user has no home folder and locks in "/tmp"; a run then makes
// the home folder (a presets folder below it). The next instance must still hear "not first" and
// hand its words to the running one through the pipe beside that lock; once the first instance
// has ended, the home folder holds the lock.
TEST_F(ProcessMutexTest, AHomeFolderMadeWhileTheFirstInstanceRunsMakesNoSecondFirstInstance) {
    const fs::path home = test::processSandboxRoot().home();
    const fs::path parked = home.string() + ".parked";
    const fs::path inTmp = test::processSandboxRoot().tmp() / (".quillmarsh-" + std::to_string(::geteuid()));
    const mode_t homeMode = modeOf(home) & 07777;
    fs::rename(home, parked);
    struct PutBack {
        fs::path home, parked, inTmp;
        ~PutBack() {
            boost::system::error_code ignored;
            fs::remove_all(home, ignored);
            fs::rename(parked, home, ignored);
            fs::remove_all(inTmp, ignored);
        }
    } putBack{home, parked, inTmp};

    ProcessMutex first;
    ASSERT_TRUE(first.acquire(name));
    first.releaseWaiters();
    EXPECT_EQ(ProcessMutex::lockFilePath(name).parent_path(), inTmp);
    fs::create_directories(home / "Library/Audio/Presets/Quillmarsh");
    ASSERT_EQ(::chmod(home.c_str(), homeMode), 0);
    ASSERT_EQ(modeOf(home) & 022, 0u) << "a home the lock rule would take";

    const std::wstring pipeName = name + L"-pipe";
    SyncPipe pipeMade;
    SyncPipe handedOver;
    ForkedChild next = forkChild([&] {
        if (!pipeMade.wait() || ProcessMutex().acquire(name))
            return 10;
        NamedPipe pipe;
        pipe.open(pipeName, NamedPipeMode::Write);
        pipe.send("--update");
        return handedOver.wait() ? 20 : 30;
    });
    NamedPipe received;
    received.create(pipeName, NamedPipeMode::Read);
    EXPECT_EQ(NamedPipe::fifoPath(pipeName).parent_path(), inTmp) << "the first instance's own pipe";
    pipeMade.signal();
    std::string words;
    EXPECT_TRUE(test::waitUntil([&] { return received.receive(words) || !next.running(); }));
    EXPECT_EQ(words, "--update") << "nothing handed over to the running instance";
    handedOver.signal();
    EXPECT_EQ(next.wait(), 20) << "a second first instance";
    received.close();

    first.close();
    ForkedChild afterwards = forkChild([&] {
        if (!ProcessMutex().acquire(name))
            return 20;
        return privateFolderPath() == home / ".quillmarsh" ? 10 : 11;
    });
    EXPECT_EQ(afterwards.wait(), 10) << "once the first has ended, the home folder holds the lock";
}

// Root can enter any folder: a folder at root's name in "/tmp" that another account made, private
// to that account, must still be refused, or root's lock would lie where that account can empty it.
TEST_F(ProcessMutexTest, RootRefusesALockFolderInTmpThatAnotherAccountMade) {
    QM_REQUIRE_ROOT("to make a folder of another account");
    const fs::path home = test::processSandboxRoot().home();
    const mode_t homeMode = modeOf(home) & 07777;
    ASSERT_EQ(::chmod(home.c_str(), 0777), 0);  // no private home: the folder in /tmp is the place
    const fs::path folder = privateFolderPath();
    fs::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    ProcessMutex mutex;
    const bool acquired = mutex.acquire(name, std::chrono::milliseconds(0));
    const bool madeThere = fs::exists(ProcessMutex::lockFilePath(name));
    fs::remove_all(folder);
    ASSERT_EQ(::chmod(home.c_str(), homeMode), 0);
    EXPECT_FALSE(acquired);
    EXPECT_FALSE(madeThere) << "root made its lock file in another account's folder";
    EXPECT_EQ(mutex.failure(), L"Cannot take the single-instance lock: '" + utf8ToWide(folder.string()) +
                                   L"' belongs to another account");
}

// A lock file that someone could hold or redirect (a link, a fifo, a second name) is never written,
// waited on or locked: acquire says why at once, and the caller can end.
TEST_F(ProcessMutexTest, ALockFileThatIsNotAPrivateFileFailsAtOnceSayingWhy) {
    test::TempFolder elsewhere;
    const fs::path victim = elsewhere.writeFile("lock", "keep", 0600);
    struct Case {
        const char* name;
        std::function<void(const fs::path& lockFile)> plant;
        std::wstring reason;
    };
    const Case cases[] = {
        {"a link", [&](const fs::path& lockFile) { fs::create_symlink(victim, lockFile); },
         L"is a symbolic link"},
        {"a fifo", [](const fs::path& lockFile) { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0600), 0); },
         L"is not a regular file of this account"},
        {"a second name", [&](const fs::path& lockFile) { fs::create_hard_link(victim, lockFile); },
         L"is not a regular file of this account"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        std::wstring problem;
        ASSERT_TRUE(openPrivateFolder(true, problem)) << wideToUtf8(problem);
        const fs::path lockFile = ProcessMutex::lockFilePath(name);
        c.plant(lockFile);
        test::LogCapture log;
        ProcessMutex mutex;
        EXPECT_FALSE(mutex.acquire(name, std::chrono::seconds(30)));
        EXPECT_FALSE(mutex.isOwner());
        const std::wstring failure = mutex.failure();
        EXPECT_EQ(failure.rfind(
                      L"Cannot take the single-instance lock: '" + utf8ToWide(lockFile.string()) + L"'", 0),
                  0u)
            << wideToUtf8(failure);
        EXPECT_NE(failure.find(c.reason), std::wstring::npos) << wideToUtf8(failure);
        EXPECT_EQ(log.countContaining(failure), 1);
        EXPECT_EQ(test::readFileText(victim), "keep");
        EXPECT_EQ(modeOf(victim), 0600u | S_IFREG);
    }
    // A later try that can lock forgets the failure.
    TearDown();
    ProcessMutex mutex;
    EXPECT_TRUE(mutex.acquire(name, std::chrono::milliseconds(0)));
    EXPECT_TRUE(mutex.failure().empty());
}

// Another account can make a folder at this user's name in "/tmp", open to all with a lock file open
// to all, and hold that file's bytes for ever: with a private home this user's lock is not there,
// so it never waits.
TEST_F(ProcessMutexTest, ALockFilePlantedAndHeldByAnotherAccountNeverHoldsThisUser) {
    QM_REQUIRE_ROOT("to plant files of another account");
    const fs::path folder = test::processSandboxRoot().tmp() / (".quillmarsh-" + std::to_string(::geteuid()));
    fs::remove_all(folder);
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const fs::path lockFile = folder / (wideToUtf8(name) + ".lock");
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
    EXPECT_NE(ProcessMutex::lockFilePath(name), lockFile);
    EXPECT_EQ(holder.kill(), 128 + SIGKILL);
    fs::remove_all(folder);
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
    // The other account has no home in the sandbox: its folder is the one in "/tmp".
    const fs::path othersFolder =
        test::processSandboxRoot().tmp() / (".quillmarsh-" + std::to_string(test::kUnprivilegedUid));
    struct stat st {};
    ASSERT_EQ(::lstat(othersFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, test::kUnprivilegedUid);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove_all(othersFolder);
}

}  // namespace
}  // namespace qm

/*
 * Checks that a UsageTester repeats its scan on one worker thread, announces each result through
 * the event loop and stops when destroyed. Most tests pass a scan function that counts or records
 * its calls, plus two durations: a pause inside a scan, before its result is announced, and the
 * wait before the next scan. The fixture gathers the announced lists while runEventLoopUntil runs
 * the loop, so a test must call listen before it waits for a list. The last test uses a real
 * engine file and a child process that holds it open.
 */
#include "engine/usage_tester.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_users.h"
#include "platform/linux/child_process.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/paths.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"
#include "tests/support/thread_wait_state.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using namespace std::chrono_literals;
using Programs = std::vector<std::wstring>;

class UsageTesterTest : public testing::Test {
  protected:
    // Collects every announced list.
    void listen(UsageTester& tester) {
        // The callback captures the fixture, which outlives each tester because testers are local
        // to the test bodies.
        tester.changed.connect(owner_.eventToken(), [this](const Programs& programs) {
            announced_.push_back(programs);
            announcedCount_.store(static_cast<int>(announced_.size()));
        });
    }

    EventTokenProvider owner_;
    std::vector<Programs> announced_;
    // The scan function reads this count on the worker, where reading announced_ itself would race
    // with the callback's push_back.
    std::atomic<int> announcedCount_{0};
};

TEST_F(UsageTesterTest, AnnouncesEveryScanAndStartsTheNextOnlyAfterTheLastWasHandedBack) {
    std::atomic<int> scans{0};
    std::atomic<bool> overlapped{false};
    UsageTester tester(
        [&] {
            // Scans count from 1, so scan 3 may start only once two lists have been announced; a
            // count of 1 there would mean that scan 2 was still on its way.
            const int scan = ++scans;
            // Every earlier scan has been announced before this one starts.
            if (scan != announcedCount_.load() + 1) {
                overlapped = true;
            }
            return Programs{L"Host", L"Host", std::to_wstring(scan)};
        },
        1ms, 1ms);
    listen(tester);
    EXPECT_TRUE(tester.programs().empty());

    ASSERT_TRUE(runEventLoopUntil([this] { return announced_.size() >= 4; }));
    EXPECT_FALSE(overlapped.load());
    for (std::size_t i = 0; i < announced_.size(); ++i) {
        // Index 0 holds the list of scan 1, and so on: no list is lost or reordered, and the
        // repeated name is kept.
        EXPECT_EQ(announced_[i], (Programs{L"Host", L"Host", std::to_wstring(i + 1)}));
    }
    // The loop is not running here, so a newer scan by the worker must not show in programs()
    // before it is announced.
    EXPECT_EQ(tester.programs(), announced_.back());
}

// Scans follow each other on one worker that waits between them: no thread is started for a scan.
TEST_F(UsageTesterTest, OneWorkerRunsEveryScan) {
    std::mutex mutex;
    std::set<pid_t> workers;
    UsageTester tester(
        [&] {
            const std::lock_guard lock(mutex);
            workers.insert(static_cast<pid_t>(::syscall(SYS_gettid)));
            return Programs{};
        },
        1ms, 1ms);
    listen(tester);
    ASSERT_TRUE(runEventLoopUntil([this] { return announced_.size() >= 4; }));
    // The worker may be scanning again by now, so the set is read under the lock. Declared after
    // the tester, the lock is released before the tester is destroyed, and a scan blocked on the
    // mutex can finish.
    const std::lock_guard lock(mutex);
    ASSERT_EQ(workers.size(), 1u);
    // Between two scans the worker is still there.
    EXPECT_EQ(test::threadIds().count(*workers.begin()), 1u);
}

TEST_F(UsageTesterTest, DestroyingTheTesterDuringAScanPauseEndsItAndSilencesIt) {
    std::atomic<int> scans{0};
    auto tester = std::make_unique<UsageTester>(
        [&scans] {
            ++scans;
            return Programs{L"Host"};
        },
        std::chrono::hours(1), 1ms);
    listen(*tester);
    ASSERT_TRUE(test::waitUntil([&scans] { return scans.load() == 1; }));

    // Returns only when the hour-long pause is cut short.
    tester.reset();
    // The condition is met only by an unwanted list; normally the full 200 ms pass, giving a late
    // announcement time to show up.
    runEventLoopUntil([this] { return !announced_.empty(); }, 200ms);
    EXPECT_TRUE(announced_.empty());
    EXPECT_EQ(scans.load(), 1);
}

TEST_F(UsageTesterTest, DestroyingTheTesterWhileItWaitsForTheNextScanEndsScanning) {
    std::atomic<int> scans{0};
    auto tester = std::make_unique<UsageTester>(
        [&scans] {
            ++scans;
            return Programs{};
        },
        1ms, std::chrono::hours(1));
    listen(*tester);
    ASSERT_TRUE(runEventLoopUntil([this] { return announced_.size() == 1; }));
    tester.reset();
    runEventLoopUntil([this] { return announced_.size() > 1; }, 200ms);
    EXPECT_EQ(announced_.size(), 1u);
    EXPECT_EQ(scans.load(), 1);
}

TEST_F(UsageTesterTest, WatchesTheEngineInTheDataFolder) {
    test::processSandboxRoot();
    EXPECT_EQ(engineExecutablePath(), Paths::get().dataFolder / "Anvilbase.core/Contents/MacOS/Anvilbase");
}

// A program that holds the engine open.
class EngineHolder {
  public:
    explicit EngineHolder(const fs::path& engine) {
        // This descriptor closes when the constructor returns, leaving the child's inherited copy,
        // so the test process does not count as a holder itself.
        const UniqueFd open(::open(engine.c_str(), O_RDONLY | O_CLOEXEC));
        SpawnRequest request{"/bin/sleep", {"300"}};
        request.inheritedFds = {{open.get(), 3}};
        child_ = ChildProcess::spawn(request).child;
    }
    EngineHolder(const EngineHolder&) = delete;
    EngineHolder& operator=(const EngineHolder&) = delete;
    ~EngineHolder() {
        if (child_) {
            ::kill(child_->pid(), SIGKILL);
            // Reaps the killed child, so that no zombie is left behind.
            child_->wait();
        }
    }
    bool started() const { return child_ != nullptr; }

  private:
    std::unique_ptr<ChildProcess> child_;
};

TEST_F(UsageTesterTest, ListsAProgramHoldingTheEngineOpenByName) {
    const test::TempFolder folder;
    const fs::path engine = folder.writeFile("Anvilbase.core/Contents/MacOS/Anvilbase", "engine");

    UsageTester tester(engine);
    listen(tester);
    ASSERT_TRUE(runEventLoopUntil([this] { return announced_.size() == 1; }));
    EXPECT_EQ(announced_.front(), Programs{});

    const EngineHolder holder(engine);
    ASSERT_TRUE(holder.started());
    // Compares the latest list and not a count, since a scan made before the child started may
    // still announce an empty list first.
    EXPECT_TRUE(runEventLoopUntil([this] { return announced_.back() == Programs{L"sleep"}; }));
    EXPECT_EQ(tester.programs(), Programs{L"sleep"});
}

}  // namespace
}  // namespace qm

/*
 * The tests create the process-wide task queues, look them up by index, post to them and destroy
 * them again. They judge the queues by the threads in the process: how many exist before and
 * after, and whether idle workers really sleep.
 */
#include "sdk/src/common/util/global_task_queues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "tests/support/probe_task.h"
#include "tests/support/thread_count.h"
#include "tests/support/thread_wait_state.h"

namespace qm {
namespace {

TEST(GlobalTaskQueues, ThreeStartAtOnceAndTwoStartOnTheirFirstPost) {
    std::size_t const threadsBefore = test::threadCountBaseline();
    createGlobalTaskQueues();
    for (std::size_t i = 0; i < kGlobalTaskQueueCount; ++i) {
        ASSERT_NE(globalTaskQueue(i), nullptr) << i;
        EXPECT_EQ(globalTaskQueue(i)->isRunning(), i < 3) << i;
    }
    // An index one past the end gives null, not an error.
    EXPECT_EQ(globalTaskQueue(kGlobalTaskQueueCount), nullptr);

    EventTokenProvider owner;
    // A plain int is enough because the finished handlers run from the event loop on this thread.
    int handedBack = 0;
    for (std::size_t i = 0; i < kGlobalTaskQueueCount; ++i) {
        auto const task = boost::make_shared<test::ProbeTask>();
        task->finished.then(owner.eventToken(), [&] { ++handedBack; });
        // Posting starts the workers of the last two queues, so all five tasks must come back.
        globalTaskQueue(i)->post(task);
    }
    EXPECT_TRUE(runEventLoopUntil([&] { return handedBack == 5; }));

    // Making them again replaces the old ones, workers included.
    createGlobalTaskQueues();
    // One call must clear everything. Had the second creation left the first set's workers
    // running, the thread count below would stay above the baseline.
    destroyGlobalTaskQueues();
    for (std::size_t i = 0; i < kGlobalTaskQueueCount; ++i) {
        EXPECT_EQ(globalTaskQueue(i), nullptr) << i;
    }
    EXPECT_TRUE(test::waitForThreadCountAtMost(threadsBefore));
    // Destroying when no queues exist must do nothing.
    destroyGlobalTaskQueues();
}

// Nothing posts to the three started queues, so their workers must not wake until something does.
TEST(GlobalTaskQueues, StartedWorkersSleepUntilSomethingIsPosted) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer's condition wait does not block in the kernel's plain futex wait";
#endif
    std::set<pid_t> const before = test::threadIds();
    createGlobalTaskQueues();
    std::set<pid_t> workers;
    std::ranges::set_difference(test::threadIds(), before, std::inserter(workers, workers.end()));
    EXPECT_EQ(workers.size(), 3u);
    for (pid_t const worker : workers) {
        // An untimed wait means the worker has no timeout that would wake it at intervals.
        EXPECT_EQ(test::awaitFutexWait(worker), test::FutexWait::Untimed) << worker;
    }
    destroyGlobalTaskQueues();
}

}  // namespace
}  // namespace qm

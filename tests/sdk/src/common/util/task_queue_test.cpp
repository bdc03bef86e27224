/*
 * Drives a task queue from the main thread and checks in what order, how often and on which thread
 * tasks are stepped and handed back. A worker thread steps the posted tasks, but their finished
 * handlers run only while the test runs the event loop, so tests post, then loop until the
 * expected events have arrived. Queues made with true start their worker on a post; those made
 * with false wait for start(), which lets a test line up several tasks before the first one runs.
 * Other tests cover stopping, failed thread creation, destruction from a handler and posting from
 * several threads.
 */
#include "sdk/src/common/util/task_queue.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <set>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/thread/exceptions.hpp>

#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "tests/support/probe_task.h"
#include "tests/support/thread_count.h"
#include "tests/support/thread_wait_state.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

using test::ProbeTask;
using TaskPtr = boost::shared_ptr<ProbeTask>;

// One hour. A test that passes with this setting shows that the worker did not sit out its idle
// sleep.
constexpr int kLongIdleSleepMs = 3'600'000;

// Serves the checks that something does not happen: it gives a stray event the chance to arrive
// before the test looks. Several passes also give a turn to events queued while an earlier pass
// was running.
void drainMainLoop() {
    for (int i = 0; i < 3; ++i) {
        runPendingEvents();
    }
}

// While it lives, no thread of this process can start: the default stack is larger than any address
// space can hold, so creating a thread fails as it does when the system is out of resources.
class ThreadStartsFail {
  public:
    // The old defaults are saved before they are replaced, because the destructor puts them back.
    // The setting is process-wide, so an object of this class belongs in a scope that covers just
    // the calls meant to fail.
    ThreadStartsFail() {
        EXPECT_EQ(::pthread_getattr_default_np(&saved_), 0);
        pthread_attr_t huge;
        ::pthread_attr_init(&huge);
        // 120 << 40 bytes is 120 TiB.
        EXPECT_EQ(::pthread_attr_setstacksize(&huge, std::size_t{120} << 40), 0);
        EXPECT_EQ(::pthread_setattr_default_np(&huge), 0);
        ::pthread_attr_destroy(&huge);
    }
    ~ThreadStartsFail() {
        ::pthread_setattr_default_np(&saved_);
        ::pthread_attr_destroy(&saved_);
    }
    // A copy would restore and destroy the same saved attributes a second time.
    ThreadStartsFail(ThreadStartsFail const&) = delete;
    ThreadStartsFail& operator=(ThreadStartsFail const&) = delete;

  private:
    pthread_attr_t saved_;
};

// Holds what the finished handlers write to. As fixture members these outlive the locals of a test
// body, so a queue declared there is gone before the vectors are.
class TaskQueueTest : public ::testing::Test {
  protected:
    // Clears events left behind by an earlier test, which could otherwise run inside this one's
    // loop.
    void SetUp() override { drainMainLoop(); }

    // Records the order in which tasks are handed back and on which thread.
    void watch(TaskPtr const& task, int index) {
        // The index is copied, as the handler runs long after watch() has returned. The vectors
        // need no lock as long as handlers run on the thread that runs the event loop, which the
        // first test checks through finishedOn.
        task->finished.then(owner.eventToken(), [this, index] {
            finishedOrder.push_back(index);
            finishedOn.push_back(std::this_thread::get_id());
        });
    }

    EventTokenProvider owner;
    std::vector<int> finishedOrder;
    std::vector<std::thread::id> finishedOn;
};

TEST_F(TaskQueueTest, RunsTasksOneAtATimeInOrderAndHandsThemBackOnTheMainThread) {
    // Taken before the queue exists, so that the count at the end can show that the worker thread
    // has really gone.
    std::size_t const threadsBefore = test::threadCountBaseline();
    TaskQueue queue(true, 1000);
    std::mutex mutex;
    std::vector<int> runOrder;
    std::atomic<int> active{0};
    std::atomic<int> mostActive{0};
    std::vector<TaskPtr> tasks;
    for (int i = 0; i < 3; ++i) {
        // i is captured by value because the loop variable has ended by the time the step runs on
        // the worker.
        tasks.push_back(boost::make_shared<ProbeTask>([&, i](ProbeTask&) {
            // fetch_add returns the old value, so adding 1 gives the number of steps now under
            // way: 1 for a lone step, 2 if another one overlaps it.
            int const now = active.fetch_add(1) + 1;
            mostActive.store(std::max(mostActive.load(), now));
            {
                std::lock_guard lock(mutex);
                runOrder.push_back(i);
            }
            active.fetch_sub(1);
            return TaskState::Done;
        }));
        watch(tasks.back(), i);
    }
    for (auto const& task : tasks) {
        queue.post(task);
    }
    ASSERT_TRUE(runEventLoopUntil([&] { return finishedOrder.size() == 3; }));
    EXPECT_EQ(runOrder, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(finishedOrder, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(mostActive.load(), 1);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        EXPECT_EQ(finishedOn[i], std::this_thread::get_id());
        EXPECT_NE(tasks[i]->steppedOn(), std::this_thread::get_id());
        EXPECT_EQ(tasks[i]->state(), TaskState::Done);
    }
    // Handing back the last task ends the worker for real.
    EXPECT_FALSE(queue.isRunning());
    // This waits rather than compares at once, since a thread told to end may need a moment to
    // leave the process.
    EXPECT_TRUE(test::waitForThreadCountAtMost(threadsBefore));

    // An auto-start queue whose worker has ended must start another one for a later post.
    auto const fourth = boost::make_shared<ProbeTask>();
    watch(fourth, 3);
    queue.post(fourth);
    EXPECT_TRUE(queue.isRunning());
    ASSERT_TRUE(runEventLoopUntil([&] { return finishedOrder.size() == 4; }));
    EXPECT_EQ(fourth->state(), TaskState::Done);
}

// Each round ends the worker and the next post starts a new one while the old one may still be
// finishing its last pass; starting must never wait for it while holding what it needs.
TEST_F(TaskQueueTest, PostAfterTheWorkerWasToldToEndNeverDeadlocks) {
    TaskQueue queue(true, 1);
    constexpr int kRounds = 500;
    int handedBack = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto const task = boost::make_shared<ProbeTask>();
        task->finished.then(owner.eventToken(), [&, round] {
            ++handedBack;
            // Rounds 0, 3, 6 and so on post once more from inside the handler, the moment at which
            // the queue is deciding whether its worker is still needed.
            if (round % 3 == 0) {
                // Posted while the queue is handing back: it must keep (or restart) its worker.
                auto const follow = boost::make_shared<ProbeTask>();
                follow->finished.then(owner.eventToken(), [&] { ++handedBack; });
                queue.post(follow);
            }
        });
        // Worked out before the post, while handedBack is still at rest: round 0 expects 0 + 1 + 1
        // = 2, round 1 expects 3, round 2 expects 4 and round 3 expects 6.
        int const expected = handedBack + 1 + (round % 3 == 0 ? 1 : 0);
        queue.post(task);
        ASSERT_TRUE(runEventLoopUntil([&] { return handedBack == expected; })) << "round " << round;
    }
}

TEST_F(TaskQueueTest, StepsARunningTaskAgainWithoutPausing) {
    // An idle sleep of an hour: any pause between the steps would outlast the test's timeout.
    TaskQueue queue(true, kLongIdleSleepMs);
    // The probe's count already includes the step in progress: steps 1 and 2 return Running and
    // step 3 returns Done, which gives the 3 checked below.
    auto const task = boost::make_shared<ProbeTask>(
        [](ProbeTask& self) { return self.steps.load() < 3 ? TaskState::Running : TaskState::Done; });
    watch(task, 0);
    queue.post(task);
    ASSERT_TRUE(runEventLoopUntil([&] { return finishedOrder.size() == 1; }));
    EXPECT_EQ(task->steps.load(), 3);
}

TEST_F(TaskQueueTest, PostWakesAnIdleWorkerAtOnce) {
    TaskQueue queue(false, kLongIdleSleepMs);
    queue.start();
    auto const first = boost::make_shared<ProbeTask>();
    watch(first, 0);
    queue.post(first);
    ASSERT_TRUE(runEventLoopUntil([&] { return finishedOrder.size() == 1; }));
    // The worker is now asleep on an empty queue for an hour; the post must cut that short.
    auto const second = boost::make_shared<ProbeTask>();
    watch(second, 1);
    queue.post(second);
    ASSERT_TRUE(runEventLoopUntil([&] { return finishedOrder.size() == 2; }));
    // A queue started by start() keeps its worker when it runs empty, unlike the auto-start queue
    // in the first test.
    EXPECT_TRUE(queue.isRunning());
}

// An idle worker has nothing to look at until a post or a stop, and both wake it: waking on a clock
// would only cost the machine wake-ups (the runtime's queues used to, every 15 ms).
TEST_F(TaskQueueTest, IdleWorkerSleepsUntilWokenWhateverItsIdleSetting) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer's condition wait does not block in the kernel's plain futex wait";
#endif
    for (int const idleSleepMs : {1, 15, 1000}) {
        // The worker's thread id is found by comparing the process's threads before and after
        // start(). set_difference needs sorted input, which a std::set provides.
        std::set<pid_t> const before = test::threadIds();
        TaskQueue queue(false, idleSleepMs);
        queue.start();
        std::set<pid_t> added;
        std::ranges::set_difference(test::threadIds(), before, std::inserter(added, added.end()));
        // Exactly one new thread must be there as soon as start() returns; a second would make it
        // unclear which one to watch.
        ASSERT_EQ(added.size(), 1u) << idleSleepMs;
        // Untimed means the wait has no timeout, so the idle setting of 1, 15 or 1000 must not
        // show up in it.
        EXPECT_EQ(test::awaitFutexWait(*added.begin()), test::FutexWait::Untimed) << idleSleepMs;

        auto const task = boost::make_shared<ProbeTask>();
        // The setting doubles as the index. finishedOrder is not cleared between rounds, so the
        // wait below looks for this round's number at the back.
        watch(task, idleSleepMs);
        queue.post(task);
        ASSERT_TRUE(runEventLoopUntil([&] { return !finishedOrder.empty() && finishedOrder.back() == idleSleepMs; }));
    }
}

TEST_F(TaskQueueTest, FailureCancelsTheTasksBehindItWhenAsked) {
    // The queue does not start by itself, so all three tasks are in line before the first one
    // fails; otherwise the failure could come before the others were posted.
    TaskQueue queue(false, 1000);
    queue.setCancelOnFailure(true);
    auto const failing =
        boost::make_shared<ProbeTask>([](ProbeTask&) -> TaskState { throw std::runtime_error("broken"); });
    auto const second = boost::make_shared<ProbeTask>();
    auto const third = boost::make_shared<ProbeTask>();
    std::vector<TaskPtr> const tasks{failing, second, third};
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        watch(tasks[i], static_cast<int>(i));
        queue.post(tasks[i]);
    }
    queue.start();
    ASSERT_TRUE(runEventLoopUntil([&] { return finishedOrder.size() == 3; }));
    // Cancelled tasks are still handed back, in their place in the order, so an owner waiting for
    // them hears of their end.
    EXPECT_EQ(finishedOrder, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(failing->state(), TaskState::Failed);
    // Only the tasks behind the failure are cancelled; the failing one keeps its own end state.
    EXPECT_FALSE(failing->isCancelled());
    for (auto const& task : {second, third}) {
        EXPECT_EQ(task->state(), TaskState::Cancelled);
        EXPECT_EQ(task->steps.load(), 0);
    }
}

TEST_F(TaskQueueTest, WithoutCancelOnFailureTheNextTasksStillRun) {
    TaskQueue queue(false, 1000);
    // This failure is a returned state, where the test above throws; with the option left unset,
    // either kind of failure is meant to let the next task run.
    auto const failing = boost::make_shared<ProbeTask>([](ProbeTask&) { return TaskState::Failed; });
    auto const next = boost::make_shared<ProbeTask>();
    watch(failing, 0);
    watch(next, 1);
    queue.post(failing);
    queue.post(next);
    queue.start();
    ASSERT_TRUE(runEventLoopUntil([&] { return finishedOrder.size() == 2; }));
    EXPECT_EQ(next->state(), TaskState::Done);
}

TEST_F(TaskQueueTest, StopWithClearCancelsEverythingAndEmitsNothing) {
    TaskQueue queue(false, 1000);
    std::atomic<bool> started{false};
    // Spins until cancelled, as a long download would.
    auto const running = boost::make_shared<ProbeTask>([&](ProbeTask&) {
        // Set from the worker, hence the atomic. As this step returns Running each time, nothing
        // but a cancellation can end the task.
        started = true;
        return TaskState::Running;
    });
    auto const queuedA = boost::make_shared<ProbeTask>();
    auto const queuedB = boost::make_shared<ProbeTask>();
    std::vector<TaskPtr> const tasks{running, queuedA, queuedB};
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        watch(tasks[i], static_cast<int>(i));
        queue.post(tasks[i]);
    }
    queue.start();
    // Without this wait the stop could come before the first step, and the test would not cover a
    // task caught in the middle of its work.
    ASSERT_TRUE(test::waitUntil([&] { return started.load(); }));
    // Stopping is complete when the call returns: the worker counts as ended and nothing is handed
    // back afterwards, not even the cancelled tasks.
    queue.stop(true);
    EXPECT_FALSE(queue.isRunning());
    drainMainLoop();
    EXPECT_TRUE(finishedOrder.empty());
    for (auto const& task : tasks) {
        EXPECT_TRUE(task->isCancelled());
    }
    EXPECT_EQ(queuedA->steps.load(), 0);
    EXPECT_EQ(queuedB->steps.load(), 0);
}

TEST_F(TaskQueueTest, QueueThatWasNeverStartedKeepsItsTasksUntilStarted) {
    TaskQueue queue(false, 1000);
    auto const task = boost::make_shared<ProbeTask>();
    watch(task, 0);
    queue.post(task);
    // Gives a wrongly started worker's events a chance to show before the state is checked.
    drainMainLoop();
    EXPECT_EQ(task->state(), TaskState::New);
    EXPECT_FALSE(queue.isRunning());
    queue.start();
    ASSERT_TRUE(runEventLoopUntil([&] { return finishedOrder.size() == 1; }));
    EXPECT_EQ(task->state(), TaskState::Done);
}

// A worker that could not be made leaves the queue stopped, so the next start or post makes one.
TEST_F(TaskQueueTest, WorkerThatCannotBeMadeIsMadeByTheNextStartOrPost) {
    for (bool const autoStart : {false, true}) {
        SCOPED_TRACE(autoStart ? "auto-start queue, started by post" : "queue started by start");
        // Both rounds share the fixture, so the first round's entries must go before the second
        // counts to 2.
        finishedOrder.clear();
        TaskQueue queue(autoStart, kLongIdleSleepMs);
        auto const first = boost::make_shared<ProbeTask>();
        auto const second = boost::make_shared<ProbeTask>();
        watch(first, 0);
        watch(second, 1);
        {
            ThreadStartsFail const noThreads;
            if (autoStart) {
                // The post throws, yet the task stays in the queue: the order 0, 1 checked at the
                // end needs it to run before the second one.
                EXPECT_THROW(queue.post(first), boost::thread_resource_error);
            } else {
                queue.post(first);
                EXPECT_THROW(queue.start(), boost::thread_resource_error);
            }
        }
        EXPECT_FALSE(queue.isRunning());
        // For the auto-start queue this post is itself the retry; the other queue needs the
        // start() below. Thread creation works again here because the scope above has closed.
        queue.post(second);
        if (!autoStart) {
            queue.start();
        }
        ASSERT_TRUE(runEventLoopUntil([&] { return finishedOrder.size() == 2; }));
        EXPECT_EQ(finishedOrder, (std::vector<int>{0, 1}));
    }
}

TEST_F(TaskQueueTest, QueueDestroyedByAFinishedHandlerDropsTheRestOfTheBatch) {
    // Held by pointer so that a handler can destroy the queue while it is still handing back
    // tasks.
    auto queue = std::make_unique<TaskQueue>(false, 1000);
    // Both have ended before the worker sees them, so they are handed back in one batch.
    auto const first = boost::make_shared<ProbeTask>();
    auto const second = boost::make_shared<ProbeTask>();
    first->runToCompletion();
    second->runToCompletion();
    // The index is recorded before the queue goes. The handler then returns into the queue's own
    // hand-back code, which must not touch the destroyed queue or go on to the second task.
    first->finished.then(owner.eventToken(), [&] {
        finishedOrder.push_back(0);
        queue.reset();
    });
    watch(second, 1);
    queue->post(first);
    queue->post(second);
    queue->start();
    // Waits for the queue to vanish rather than for two events, since the second must not come.
    // The test still holds both tasks, so a missing event cannot be explained by a destroyed task.
    ASSERT_TRUE(runEventLoopUntil([&] { return queue == nullptr; }));
    drainMainLoop();
    EXPECT_EQ(finishedOrder, std::vector<int>{0});
}

TEST_F(TaskQueueTest, TaskMayPostToItsOwnQueue) {
    TaskQueue queue(true, 1000);
    auto const follow = boost::make_shared<ProbeTask>();
    watch(follow, 1);
    // The post comes from the worker thread in the middle of a step. It could hang if the queue
    // held the lock that post needs while stepping a task.
    auto const first = boost::make_shared<ProbeTask>([&](ProbeTask&) {
        queue.post(follow);
        return TaskState::Done;
    });
    watch(first, 0);
    queue.post(first);
    ASSERT_TRUE(runEventLoopUntil([&] { return finishedOrder.size() == 2; }));
    EXPECT_EQ(finishedOrder, (std::vector<int>{0, 1}));
}

TEST_F(TaskQueueTest, PostsFromManyThreadsAreEachHandedBackOnce) {
    TaskQueue queue(true, 1);
    constexpr int kThreads = 4;
    constexpr int kTasksEach = 200;
    std::map<ProbeTask const*, int> events;
    std::vector<std::vector<TaskPtr>> perThread(kThreads);
    for (auto& tasks : perThread) {
        for (int i = 0; i < kTasksEach; ++i) {
            auto const task = boost::make_shared<ProbeTask>();
            // A raw pointer is captured because a shared one would make the task own itself
            // through its own handler. The map needs no lock, as the handlers run on the thread
            // that runs the loop below.
            task->finished.connect(owner.eventToken(), [&events, raw = task.get()](Task&) { ++events[raw]; });
            tasks.push_back(task);
        }
    }
    std::vector<std::thread> posters;
    for (auto& tasks : perThread) {
        // The reference to the inner vector stays valid because perThread has its full size from
        // the start and does not grow.
        posters.emplace_back([&queue, &tasks] {
            for (auto const& task : tasks) {
                queue.post(task);
            }
        });
    }
    // 4 * 200 = 800 distinct tasks in the map mean that each was handed back at least once; the
    // counts checked after the drain rule out a second time.
    ASSERT_TRUE(runEventLoopUntil([&] { return events.size() == kThreads * kTasksEach; }));
    for (auto& poster : posters) {
        poster.join();
    }
    drainMainLoop();
    for (auto const& [task, count] : events) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(task->steps.load(), 1);
    }
}

}  // namespace
}  // namespace qm

/*
 * Exercises ThreadCallback through trigger(), isPending() and its fired slot, whose handlers run
 * only when the main loop is pumped. The test body does that pumping itself, so it decides which
 * triggers come before a run and which race with it. Handlers write to locals of the test by
 * reference and are tied to the fixture's event token. Where an exact count matters, a last drain
 * gives a surplus call the chance to show itself before the count is compared.
 */
#include "sdk/src/common/util/thread_callback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/main_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/system_log.h"
#include "tests/support/sandbox_root.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Runs the main loop until nothing that is already due is left to run.
void drainMainLoop() {
    // The number of passes is fixed, so work that keeps rescheduling itself cannot hang a test,
    // while a call scheduled by a handler in the first pass still gets a later pass to run in.
    for (int i = 0; i < 3; ++i) {
        runPendingEvents();
    }
}

class ThreadCallbackTest : public ::testing::Test {
  protected:
    // The main loop is shared by the tests in this process; calls left over from an earlier one
    // must not run in the middle of the next.
    void SetUp() override { drainMainLoop(); }

    EventTokenProvider owner;
};

TEST_F(ThreadCallbackTest, TriggersBeforeTheMainThreadRunsCoalesceIntoOneCall) {
    ThreadCallback callback;
    int calls = 0;
    std::thread::id calledOn;
    callback.fired.then(owner.eventToken(), [&] {
        ++calls;
        calledOn = std::this_thread::get_id();
    });
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            callback.trigger();
        }
    });
    // Joining before the loop is pumped puts all 100 triggers ahead of the first run, which is
    // what makes exactly one call the right answer.
    worker.join();
    EXPECT_TRUE(callback.isPending());
    EXPECT_TRUE(runEventLoopUntil([&] { return calls > 0; }));
    drainMainLoop();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_FALSE(callback.isPending());
}

TEST_F(ThreadCallbackTest, TriggerFromAHandlerSchedulesOneMoreCall) {
    ThreadCallback callback;
    int calls = 0;
    callback.fired.connect(owner.eventToken(), [&](ThreadCallback& self) {
        // Only the first call triggers again, and its two triggers must merge: 1 call plus 1 gives
        // 2. A lost trigger would leave 1, and triggers that did not merge would give 3.
        if (++calls == 1) {
            self.trigger();
            self.trigger();
        }
    });
    callback.trigger();
    EXPECT_TRUE(runEventLoopUntil([&] { return calls == 2; }));
    drainMainLoop();
    EXPECT_EQ(calls, 2);
}

TEST_F(ThreadCallbackTest, DestroyedBeforeTheScheduledCallRunsIsNeverCalled) {
    int calls = 0;
    {
        // The token's owner outlives this scope, so only the destruction of the callback can
        // cancel the call already scheduled.
        ThreadCallback callback;
        callback.fired.then(owner.eventToken(), [&] { ++calls; });
        callback.trigger();
    }
    drainMainLoop();
    EXPECT_EQ(calls, 0);
}

TEST_F(ThreadCallbackTest, DestroyedByItsOwnHandlerIsNotTouchedAgain) {
    auto callback = std::make_unique<ThreadCallback>();
    std::vector<int> calls;
    callback->fired.then(owner.eventToken(), [&] {
        calls.push_back(1);
        // This destroys the slot in the middle of its own emission. The second handler must then
        // be skipped, which leaves just the 1 in the vector.
        callback.reset();
    });
    callback->fired.then(owner.eventToken(), [&] { calls.push_back(2); });
    callback->trigger();
    EXPECT_TRUE(runEventLoopUntil([&] { return callback == nullptr; }));
    drainMainLoop();
    EXPECT_EQ(calls, std::vector<int>{1});
}

TEST_F(ThreadCallbackTest, ThrowingHandlerIsLoggedSkipsTheRestAndLaterTriggersStillWork) {
    test::processSandboxRoot();
    ThreadCallback callback;
    int throws = 0;
    int after = 0;
    callback.fired.then(owner.eventToken(), [&] {
        // Only the first run throws: run one gives throws 1 and after 0, run two gives throws 2
        // and after 1.
        if (++throws == 1) {
            throw std::runtime_error("handler broke");
        }
    });
    callback.fired.then(owner.eventToken(), [&] { ++after; });
    callback.trigger();
    EXPECT_TRUE(runEventLoopUntil([&] { return throws == 1; }));
    drainMainLoop();
    EXPECT_EQ(after, 0);
    EXPECT_NE(readLogFile().find(L"Exception caught: handler broke"), std::wstring::npos);
    callback.trigger();
    EXPECT_TRUE(runEventLoopUntil([&] { return after == 1; }));
}

// A call whose failure report throws ends the pass with that exception; a callback scheduled behind
// it in the same pass must still run, or it would stay pending and ignore every later trigger.
TEST_F(ThreadCallbackTest, CallbackScheduledBehindACallWhoseReportThrowsStillRuns) {
    test::processSandboxRoot();
    ThreadCallback callback;
    int calls = 0;
    callback.fired.then(owner.eventToken(), [&] { ++calls; });
    // The failure of a posted call is reported through the log, so a sink that throws on that one
    // line makes the report itself fail. Other lines pass without an exception.
    SystemLogSink const previous = setSystemLogSink([](std::wstring_view line, bool) {
        if (line.find(L"posted call broke") != std::wstring_view::npos) {
            throw std::runtime_error("the log broke too");
        }
    });
    // The order matters: the failing call is queued first, so its exception leaves the pass while
    // the callback's call still waits behind it.
    mainLoop().post([] { throw std::runtime_error("posted call broke"); });
    callback.trigger();
    EXPECT_THROW(runPendingEvents(), std::runtime_error);
    // EXPECT_THROW does not leave the test when it fails, so the previous sink is put back either
    // way, before the loop is pumped again.
    setSystemLogSink(previous);

    EXPECT_TRUE(runEventLoopUntil([&] { return calls == 1; }));
    EXPECT_FALSE(callback.isPending());
    // A pending state that was never cleared would swallow this trigger, and the count would stay
    // at 1.
    callback.trigger();
    EXPECT_TRUE(runEventLoopUntil([&] { return calls == 2; }));
}

// Every trigger is followed by a run of the handlers that starts after it: whatever the workers
// published before their last trigger is seen by some later run.
TEST_F(ThreadCallbackTest, EveryTriggerIsFollowedByARunThatSeesIt) {
    constexpr int kWorkers = 4;
    constexpr int kTriggersEach = 2000;
    ThreadCallback callback;
    std::atomic<int> published{0};
    int seen = 0;
    int runs = 0;
    callback.fired.then(owner.eventToken(), [&] {
        ++runs;
        seen = published.load();
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < kTriggersEach; ++i) {
                // Publishing comes before triggering. The other way round, a run could read the
                // old value and no later run would be due to pick up the last increment.
                published.fetch_add(1);
                callback.trigger();
            }
        });
    }
    // The loop is pumped while the workers are still going, so triggers arrive before, during and
    // after runs. The final value is 4 * 2000 = 8000.
    EXPECT_TRUE(runEventLoopUntil([&] { return seen == kWorkers * kTriggersEach; }));
    for (auto& worker : workers) {
        worker.join();
    }
    drainMainLoop();
    EXPECT_EQ(seen, kWorkers * kTriggersEach);
    // Merging makes the number of runs depend on timing; only the upper bound of one run for each
    // trigger is certain.
    EXPECT_LE(runs, kWorkers * kTriggersEach);
    EXPECT_FALSE(callback.isPending());
}

}  // namespace
}  // namespace qm

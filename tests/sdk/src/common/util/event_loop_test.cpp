#include "sdk/src/common/util/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sdk/src/common/util/main_loop.h"
#include "sdk/src/common/util/thread_callback.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/timer.h"
#include "tests/support/virtual_loop_time.h"
#include "tests/support/wake_checking_waiter.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

TEST(EventLoop, StopWhenNoLoopRunsDoesNothing) {
    test::VirtualLoopTime time;
    EventTokenProvider owner;
    stopEventLoop();
    stopEventLoop();
    EXPECT_FALSE(isEventLoopRunning());
    Timer stopper;
    stopper.fired.then(owner.eventToken(), [] { stopEventLoop(); });
    stopper.start(250, false);
    runEventLoop();
    // The stops before the run did not end it: it ran until the timer stopped it.
    EXPECT_EQ(time.elapsed(), 250ms);
}

TEST(EventLoop, StopFromAHandlerReturnsAtOnceAndTwiceIsHarmless) {
    test::VirtualLoopTime time;
    EventTokenProvider owner;
    Timer far;
    far.start(3'600'000, false);
    Timer stopper;
    stopper.fired.then(owner.eventToken(), [] {
        EXPECT_TRUE(isEventLoopRunning());
        stopEventLoop();
        stopEventLoop();
    });
    stopper.start(100, false);
    runEventLoop();
    EXPECT_EQ(time.elapsed(), 100ms);
    EXPECT_FALSE(isEventLoopRunning());
}

// Sequential phases, as the updater and then the installer window run them. Each phase is ended by a
// worker's callback that arrives while the loop sleeps: a lost wake-up shows as a wait that ran out.
TEST(EventLoop, RunsAgainAfterItWasStopped) {
    const auto waiter = std::make_shared<test::WakeCheckingWaiter>();
    const auto previous = mainLoop().replaceWaiter(waiter);
    EventTokenProvider owner;
    ThreadCallback callback;
    int phase = 0;
    callback.fired.then(owner.eventToken(), [&] {
        ++phase;
        stopEventLoop();
    });
    for (int expected = 1; expected <= 3; ++expected) {
        const int waitsBefore = expected - 1;
        std::thread worker([&] {
            EXPECT_TRUE(waiter->awaitWait(waitsBefore + 1));
            callback.trigger();
        });
        runEventLoop();
        worker.join();
        EXPECT_EQ(phase, expected);
    }
    EXPECT_EQ(waiter->waitsRunOut(), 0);
    mainLoop().replaceWaiter(previous);
}

TEST(EventLoop, RunUntilReturnsWhenTheConditionHoldsOrTheLoopIsStopped) {
    test::VirtualLoopTime time;
    std::atomic<bool> done{false};
    std::thread worker([&] { done = true; });
    worker.join();
    EXPECT_TRUE(runEventLoopUntil([&] { return done.load(); }, 1s));

    EventTokenProvider owner;
    ThreadCallback callback;
    callback.fired.then(owner.eventToken(), [] { stopEventLoop(); });
    callback.trigger();
    EXPECT_FALSE(runEventLoopUntil([] { return false; }, 60s));
    EXPECT_EQ(time.elapsed(), 0ms);  // the stop ended it, not the minute
}

}  // namespace
}  // namespace qm

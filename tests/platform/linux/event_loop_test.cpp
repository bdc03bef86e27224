#include "platform/linux/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/linux/thread_callback.h"
#include "platform/linux/timer.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "tests/support/virtual_loop_time.h"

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

// Sequential phases, as the updater and then the installer window run them.
TEST(EventLoop, RunsAgainAfterItWasStopped) {
    EventTokenProvider owner;
    ThreadCallback callback;
    int phase = 0;
    callback.fired.then(owner.eventToken(), [&] {
        ++phase;
        stopEventLoop();
    });
    for (int expected = 1; expected <= 3; ++expected) {
        std::thread worker([&] { callback.trigger(); });
        runEventLoop();
        worker.join();
        EXPECT_EQ(phase, expected);
    }
}

TEST(EventLoop, RunUntilReturnsWhenTheConditionHoldsOrTheLoopIsStopped) {
    std::atomic<bool> done{false};
    std::thread worker([&] { done = true; });
    worker.join();
    EXPECT_TRUE(runEventLoopUntil([&] { return done.load(); }, 1s));

    EventTokenProvider owner;
    ThreadCallback callback;
    callback.fired.then(owner.eventToken(), [] { stopEventLoop(); });
    callback.trigger();
    EXPECT_FALSE(runEventLoopUntil([] { return false; }, 60s));
}

}  // namespace
}  // namespace qm

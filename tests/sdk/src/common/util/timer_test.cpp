/*
 * Checks when Timer fires, by recording the loop's virtual time at each firing and comparing the
 * whole list. Most tests wait for one firing more than they expect: the wait has to run into its
 * time limit and return false, which shows that no extra firing came. Others destroy or stop
 * timers at awkward moments, such as inside a handler or while already due. The last test repeats
 * the basic case on the real clock, where only a count can be checked.
 */
#include "sdk/src/common/util/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "tests/support/let_time_pass.h"
#include "tests/support/virtual_loop_time.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using Times = std::vector<std::chrono::milliseconds>;

// Timers on the main loop's virtual clock: exact firing times, no real waiting.
class TimerTest : public ::testing::Test {
  protected:
    // Records the virtual time of every firing of timer.
    void record(Timer& timer, Times& times) {
        // The vector is held by reference, so it has to live for as long as the timer can fire.
        timer.fired.then(owner.eventToken(), [this, &times] { times.push_back(time.elapsed()); });
    }

    // A new clock for each test, so the recorded times count from the start of that test.
    test::VirtualLoopTime time;
    EventTokenProvider owner;
};

TEST_F(TimerTest, OneShotFiresOnceAfterItsDelay) {
    Timer timer;
    Times fired;
    record(timer, fired);
    timer.start(1000, false);
    EXPECT_TRUE(timer.isScheduled());
    EXPECT_FALSE(runEventLoopUntil([&] { return fired.size() > 1; }, 5s));
    EXPECT_EQ(fired, Times{1000ms});
    EXPECT_FALSE(timer.isScheduled());
}

TEST_F(TimerTest, RestartBeforeFiringReplacesTheEarlierFiring) {
    Timer timer;
    Times fired;
    record(timer, fired);
    timer.start(1000, false);
    // The restart happens at 600 ms, so the firing is due at 600 + 1000 = 1600 ms. A leftover of
    // the first start would add an entry at 1000 ms.
    time.advance(600ms);
    timer.start(1000, false);
    EXPECT_FALSE(runEventLoopUntil([&] { return fired.size() > 1; }, 5s));
    EXPECT_EQ(fired, Times{1600ms});
}

TEST_F(TimerTest, RepeatingFiresEveryIntervalUntilStopped) {
    Timer timer;
    Times fired;
    record(timer, fired);
    timer.start(200, true);
    EXPECT_TRUE(runEventLoopUntil([&] { return fired.size() == 4; }, 5s));
    // The second stop checks that stopping a stopped timer is accepted. A firing that survived
    // would be due at 1000 ms, well inside the 5 s waited below.
    timer.stop();
    timer.stop();
    EXPECT_FALSE(timer.isScheduled());
    EXPECT_FALSE(runEventLoopUntil([&] { return fired.size() > 4; }, 5s));
    EXPECT_EQ(fired, (Times{200ms, 400ms, 600ms, 800ms}));
}

TEST_F(TimerTest, RepeatWithZeroIntervalFiresOnce) {
    Timer timer;
    Times fired;
    record(timer, fired);
    // With no interval, a repeat would be due again at the same instant without end, so a zero
    // interval counts as a single firing.
    timer.start(0, true);
    EXPECT_FALSE(runEventLoopUntil([&] { return fired.size() > 1; }, 1s));
    EXPECT_EQ(fired, Times{0ms});
}

TEST_F(TimerTest, HandlerMayRestartItsOwnTimer) {
    Timer timer;
    Times fired;
    timer.fired.connect(owner.eventToken(), [&](Timer& self) {
        fired.push_back(time.elapsed());
        // The first two firings restart the timer and the third does not: 100, then 100 + 300 =
        // 400, then 400 + 300 = 700 ms.
        if (fired.size() < 3) {
            self.start(300, false);
        }
    });
    timer.start(100, false);
    EXPECT_FALSE(runEventLoopUntil([&] { return fired.size() > 3; }, 5s));
    EXPECT_EQ(fired, (Times{100ms, 400ms, 700ms}));
}

TEST_F(TimerTest, DestroyedByItsOwnHandlerNeverFiresAgain) {
    auto timer = std::make_unique<Timer>();
    int calls = 0;
    timer->fired.then(owner.eventToken(), [&] {
        ++calls;
        // The timer is repeating and has a second handler, so its destruction here has to end both
        // the emission under way and the later intervals; otherwise calls would pass 1.
        timer.reset();
    });
    timer->fired.then(owner.eventToken(), [&] { ++calls; });
    timer->start(100, true);
    EXPECT_TRUE(runEventLoopUntil([&] { return timer == nullptr; }, 5s));
    EXPECT_FALSE(runEventLoopUntil([&] { return calls > 1; }, 5s));
    EXPECT_EQ(calls, 1);
}

TEST_F(TimerTest, DestroyedWhileDueInTheSamePassIsNeverCalled) {
    auto victim = std::make_unique<Timer>();
    Timer killer;
    bool victimFired = false;
    killer.fired.then(owner.eventToken(), [&] { victim.reset(); });
    victim->fired.then(owner.eventToken(), [&] { victimFired = true; });
    // Both timers fall due at 100 ms, and killer is started first so that it fires first. The
    // victim is then destroyed when it is already due but has not yet been called.
    killer.start(100, false);
    victim->start(100, false);
    EXPECT_TRUE(runEventLoopUntil([&] { return victim == nullptr; }, 5s));
    runPendingEvents();
    EXPECT_FALSE(victimFired);
}

TEST_F(TimerTest, StoppedOrDestroyedIdleTimerIsHarmless) {
    Timer idle;
    idle.stop();
    EXPECT_FALSE(idle.isScheduled());
    {
        Timer pending;
        pending.fired.then(owner.eventToken(), [] { ADD_FAILURE() << "a destroyed timer fired"; });
        pending.start(10, false);
    }
    // One second is far past the 10 ms delay, so a firing that outlived its timer would reach the
    // failing handler.
    test::letTimePass(1s);
}

// The same on the real monotonic clock and the real waiter.
TEST(TimerOnTheRealClock, FiresWhileTheLoopWaits) {
    Timer timer;
    EventTokenProvider owner;
    int fired = 0;
    timer.fired.then(owner.eventToken(), [&] { ++fired; });
    timer.start(20, true);
    // Three firings need about 60 ms; the long limit only bounds a run that fails, so a slow
    // machine does not break the test.
    EXPECT_TRUE(runEventLoopUntil([&] { return fired >= 3; }, 60s));
}

}  // namespace
}  // namespace qm

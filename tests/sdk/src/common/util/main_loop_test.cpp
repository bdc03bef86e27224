/*
 * Exercises the main loop's timers, posted calls, nested and stopped runs, and sleeping. The first
 * group drives its loop on a virtual clock that moves only by waits and explicit advances, so
 * elapsed times are compared for equality and hour-long delays cost no real time. The second group
 * uses real threads and a waiter that counts sleeps ended by its limit, so a lost wake-up shows as
 * a nonzero count. The last test swaps the waiter of a default-built loop and checks that waits go
 * through the new one.
 */
#include "sdk/src/common/util/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sdk/src/common/util/eventfd_waiter.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/system_log.h"
#include "tests/support/let_time_pass.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/virtual_loop_time.h"
#include "tests/support/wake_checking_waiter.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// A loop of its own on virtual time: waits advance the clock, so times are exact.
class VirtualMainLoop : public ::testing::Test {
  protected:
    MainLoop loop;
    // Takes a reference to the loop, so it must stay declared after it: built second and destroyed
    // first.
    test::VirtualLoopTime time{loop};
};

TEST_F(VirtualMainLoop, TimersFireInDeadlineOrderAndTiesInOrderOfAdding) {
    std::vector<std::string> fired;
    struct Case {
        char const* name;
        MainLoop::Duration delay;
    };
    for (Case const& c :
         {Case{"c", 30ms}, Case{"a", 10ms}, Case{"b1", 20ms}, Case{"b2", 20ms}, Case{"b3", 20ms}}) {
        // The name is captured by value because c refers into a temporary list that is gone when
        // the timers fire.
        loop.addTimer(c.delay, 0ms, [&fired, name = c.name] { fired.push_back(name); });
    }
    EXPECT_TRUE(loop.runUntil([&] { return fired.size() == 5; }, 1s));
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b1", "b2", "b3", "c"}));
    EXPECT_EQ(time.elapsed(), 30ms);
}

TEST_F(VirtualMainLoop, RepeatingTimerFiresOnItsGridAndDropsMissedFirings) {
    std::vector<std::chrono::milliseconds> at;
    auto const id = loop.addTimer(200ms, 200ms, [&] { at.push_back(time.elapsed()); });
    EXPECT_TRUE(loop.runUntil([&] { return at.size() == 3; }, 10s));
    // The loop was busy for a while: the firings due meanwhile collapse into one, and the grid holds.
    time.advance(650ms);
    loop.runPending();
    EXPECT_TRUE(loop.runUntil([&] { return at.size() == 5; }, 10s));
    loop.cancelTimer(id);
    EXPECT_FALSE(loop.isTimerScheduled(id));
    // The condition cannot hold after the cancel, so false means that 2 s of loop time passed
    // without a further firing.
    EXPECT_FALSE(loop.runUntil([&] { return at.size() > 5; }, 2s));
    // The jump from 600 ms by 650 ms lands at 1250 ms. The firings due at 800, 1000 and 1200 ms
    // give one entry there, and the next comes at 1400 ms on the 200 ms grid, not at 1450 ms.
    EXPECT_EQ(at, (std::vector<std::chrono::milliseconds>{200ms, 400ms, 600ms, 1250ms, 1400ms}));
}

TEST_F(VirtualMainLoop, ZeroIntervalFiresOnceAndIsThenSpent) {
    int count = 0;
    auto const id = loop.addTimer(5ms, 0ms, [&] { ++count; });
    EXPECT_TRUE(loop.isTimerScheduled(id));
    // Waits for a second firing that must not come, so the run uses up its whole second and
    // returns false.
    EXPECT_FALSE(loop.runUntil([&] { return count > 1; }, 1s));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(loop.isTimerScheduled(id));
}

TEST_F(VirtualMainLoop, ScheduledTimerCountLeavesOutSpentAndCancelledTimers) {
    auto const repeating = loop.addTimer(10ms, 10ms, [] {});
    loop.addTimer(10ms, 0ms, [] {});
    EXPECT_EQ(loop.scheduledTimerCount(), 2U);
    test::letTimePass(loop, 25ms);
    // By 25 ms the repeating timer has fired and stays scheduled, while the one-shot timer added
    // beside it is spent.
    EXPECT_EQ(loop.scheduledTimerCount(), 1U);
    loop.cancelTimer(repeating);
    EXPECT_EQ(loop.scheduledTimerCount(), 0U);
}

TEST_F(VirtualMainLoop, TimerCancelledByAnEarlierCalloutOfTheSamePassNeverFires) {
    bool secondFired = false;
    MainLoop::TimerId second = 0;
    // Captures second by reference because that timer does not exist yet; the id is filled in by
    // the next statement, before any pass runs.
    loop.addTimer(10ms, 0ms, [&] { loop.cancelTimer(second); });
    second = loop.addTimer(10ms, 0ms, [&] { secondFired = true; });
    // Moves the clock past both deadlines before a pass starts, so both timers are already due
    // when the first one cancels the second.
    time.advance(10ms);
    loop.runPending();
    test::letTimePass(loop, 1s);
    EXPECT_FALSE(secondFired);
}

TEST_F(VirtualMainLoop, TimerThatRestartsItselfWithNoDelayFiresOncePerPass) {
    int count = 0;
    std::function<void()> restart = [&] {
        ++count;
        // The new timer is due at once, yet it must wait for the next pass; if the current pass
        // took it up, runPending would never return.
        loop.addTimer(0ms, 0ms, restart);
    };
    loop.addTimer(0ms, 0ms, restart);
    loop.runPending();
    EXPECT_EQ(count, 1);
    loop.runPending();
    EXPECT_EQ(count, 2);
}

TEST_F(VirtualMainLoop, PostedCallsRunInOrderAndCallsPostedByThemInALaterPass) {
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); });
    });
    loop.post([&] { order.push_back(2); });
    loop.runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    loop.runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(VirtualMainLoop, RunUntilGivesUpAtItsTimeoutOnTheLoopsClock) {
    // No timer or posted call is pending, so the timeout alone has to bound the wait, and the
    // clock stops at exactly 3 s.
    EXPECT_FALSE(loop.runUntil([] { return false; }, 3s));
    EXPECT_EQ(time.elapsed(), 3s);
    bool checked = false;
    EXPECT_TRUE(loop.runUntil([&] { return checked = true; }, 3s));
    EXPECT_EQ(time.elapsed(), 3s);  // a condition that already holds runs no pass
}

TEST_F(VirtualMainLoop, StopWhileNothingRunsIsIgnored) {
    loop.stop();
    loop.stop();
    EXPECT_FALSE(loop.isRunning());
    // If a stop made before the run were remembered, run would return at 0 ms instead of 40 ms.
    loop.addTimer(40ms, 0ms, [&] { loop.stop(); });
    loop.run();
    EXPECT_EQ(time.elapsed(), 40ms);  // the earlier stops did not end this run early
}

TEST_F(VirtualMainLoop, StopFromAHandlerReturnsWithoutWaitingForTheNextEvent) {
    // This is the next event after the stop; a loop that waited once more before leaving would end
    // at 1 h, not at 10 ms.
    loop.addTimer(1h, 0ms, [] {});
    loop.addTimer(10ms, 0ms, [&] {
        EXPECT_TRUE(loop.isRunning());
        loop.stop();
        loop.stop();
    });
    loop.run();
    EXPECT_EQ(time.elapsed(), 10ms);
    EXPECT_FALSE(loop.isRunning());
}

TEST_F(VirtualMainLoop, StopEndsOnlyTheInnermostRun) {
    std::vector<std::string> steps;
    loop.addTimer(10ms, 0ms, [&] {
        steps.push_back("outer handler");
        // Fires at 20 ms while the outer handler is still on the stack, and ends only the inner
        // run. The timer added after that run returns fires at 30 ms and ends the outer one; had
        // the first stop ended both, the elapsed time would be 20 ms.
        loop.addTimer(10ms, 0ms, [&] { loop.stop(); });
        loop.run();
        steps.push_back("inner run returned");
        loop.addTimer(10ms, 0ms, [&] { loop.stop(); });
    });
    loop.run();
    steps.push_back("outer run returned");
    EXPECT_EQ(steps, (std::vector<std::string>{"outer handler", "inner run returned", "outer run returned"}));
    EXPECT_EQ(time.elapsed(), 30ms);
}

TEST_F(VirtualMainLoop, ThrowingCallsAreLoggedAndTheLoopGoesOn) {
    // The failures below are reported to a log file that is read back, so the sandbox root is set
    // up before the first throw.
    test::processSandboxRoot();
    int later = 0;
    loop.post([] { throw std::runtime_error("posted call broke"); });
    loop.post([&] { ++later; });
    // Throws an int, which is no std::exception, so it takes the report without a message. It
    // repeats every 5 ms, so the loop must survive several throws before the 20 ms timer brings
    // later to 2.
    loop.addTimer(5ms, 5ms, [] { throw 42; });
    loop.addTimer(20ms, 0ms, [&] { ++later; });
    EXPECT_TRUE(loop.runUntil([&] { return later == 2; }, 1s));
    std::wstring const log = readLogFile();
    EXPECT_NE(log.find(L"Exception caught: posted call broke"), std::wstring::npos);
    EXPECT_NE(log.find(L"Unknown exception caught!"), std::wstring::npos);
}

// When even the report of a failure throws, the guard passes that exception on; the calls queued
// behind the failed one are not lost with it but run in the next pass.
TEST_F(VirtualMainLoop, CallsBehindOneWhoseReportThrowsRunInTheNextPass) {
    test::processSandboxRoot();
    std::vector<std::string> ran;
    // Throws only for the line reporting the failed call and drops other lines. The old sink is
    // put back after the pass; EXPECT_THROW does not leave the test when it fails, so that restore
    // is still reached.
    SystemLogSink const previous = setSystemLogSink([](std::wstring_view line, bool) {
        if (line.find(L"posted call broke") != std::wstring_view::npos) {
            throw std::runtime_error("the log broke too");
        }
    });
    loop.post([&] { ran.push_back("before"); });
    loop.post([] { throw std::runtime_error("posted call broke"); });
    loop.post([&] { ran.push_back("behind 1"); });
    loop.post([&] { ran.push_back("behind 2"); });
    EXPECT_THROW(loop.runPending(), std::runtime_error);
    setSystemLogSink(previous);
    // Posted before the leftover calls have run, so it must line up behind them rather than
    // overtake them.
    loop.post([&] { ran.push_back("posted later"); });
    EXPECT_EQ(ran, std::vector<std::string>{"before"});
    loop.runPending();
    EXPECT_EQ(ran, (std::vector<std::string>{"before", "behind 1", "behind 2", "posted later"}));
}

TEST_F(VirtualMainLoop, OnlyTheLastOfManyRestartedTimersFires) {
    int fired = 0;
    MainLoop::TimerId id = 0;
    for (int i = 0; i < 10000; ++i) {
        // The first round passes id 0 before any timer was added, so cancelling an id without a
        // timer must do no harm.
        loop.cancelTimer(id);
        id = loop.addTimer(1h, 0ms, [&] { ++fired; });
    }
    // The clock stands still while the timers are added, so any that escaped its cancel would also
    // be due at 1 h, well inside these 2 h, and raise the count above 1.
    EXPECT_FALSE(loop.runUntil([&] { return fired > 1; }, 2h));
    EXPECT_EQ(fired, 1);
}

// The real waiter: another thread acts while the loop sleeps with nothing else to wake it. Without the
// wake-up the sleep would run into the waiter's limit, which it counts.
class WokenMainLoop : public ::testing::Test {
  protected:
    // Declared before the loop, whose initializer uses it; the test keeps its own reference to
    // query the waiter later.
    std::shared_ptr<test::WakeCheckingWaiter> waiter = std::make_shared<test::WakeCheckingWaiter>();
    MainLoop loop{waiter};
};

TEST_F(WokenMainLoop, PostFromAnotherThreadWakesTheWaitingLoop) {
    std::atomic<int> ran{0};
    std::thread poster([&] {
        // Posting starts only once the loop waits. Calls queued before the first sleep would run
        // without any wake-up and prove nothing.
        EXPECT_TRUE(waiter->awaitWait());
        for (int i = 0; i < 100; ++i) {
            loop.post([&] { ran.fetch_add(1); });
        }
    });
    EXPECT_TRUE(loop.runUntil([&] { return ran.load() == 100; }, 24h));
    poster.join();
    EXPECT_EQ(waiter->waitsRunOut(), 0);
}

TEST_F(WokenMainLoop, TimerAddedFromAnotherThreadShortensTheWait) {
    std::atomic<bool> fired{false};
    std::thread adder([&] {
        EXPECT_TRUE(waiter->awaitWait());
        // The sleeping loop knows of no deadline, so adding the timer must wake it to work out a
        // new, 1 ms wait.
        loop.addTimer(1ms, 0ms, [&] { fired = true; });
    });
    EXPECT_TRUE(loop.runUntil([&] { return fired.load(); }, 24h));
    adder.join();
    EXPECT_EQ(waiter->waitsRunOut(), 0);
}

TEST_F(WokenMainLoop, StopFromAnotherThreadEndsRun) {
    std::thread stopper([&] {
        // Needed for more than the wake-up check: a stop made before run has started is ignored,
        // and run would then have nothing to end it.
        EXPECT_TRUE(waiter->awaitWait());
        loop.stop();
    });
    loop.run();
    stopper.join();
    EXPECT_FALSE(loop.isRunning());
    EXPECT_EQ(waiter->waitsRunOut(), 0);
}

// A waiter that counts its waits and passes them on, as a window host's waiter would.
class CountingWaiter final : public LoopWaiter {
  public:
    void wait(std::optional<std::chrono::nanoseconds> timeout) override {
        // Atomic because the test reads the count from outside the waiter; the timeout, empty or
        // not, goes on unchanged.
        waits.fetch_add(1);
        inner.wait(timeout);
    }
    void wake() noexcept override { inner.wake(); }

    std::atomic<int> waits{0};
    EventFdWaiter inner;
};

TEST(MainLoop, ReplacedWaiterServesTheWaitsAndWakes) {
    MainLoop loop;
    auto const waiter = std::make_shared<CountingWaiter>();
    auto const previous = loop.replaceWaiter(waiter);
    ASSERT_NE(previous, nullptr);
    std::atomic<bool> ran{false};
    // There is no handshake here: the call may arrive before the loop sleeps or during the sleep,
    // and it must run either way.
    std::thread poster([&] { loop.post([&] { ran = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return ran.load(); }, 60s));
    poster.join();
    loop.addTimer(1ms, 0ms, [] {});
    bool fired = false;
    // The posted call may have run without any sleep, so these short timers give the loop a reason
    // to wait before the count is checked.
    loop.addTimer(2ms, 0ms, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 60s));
    EXPECT_GT(waiter->waits.load(), 0);
    EXPECT_EQ(loop.replaceWaiter(nullptr), waiter);
}

}  // namespace
}  // namespace qm

/*
 * Runs a frame timer on a main loop whose time is virtual, and checks when frames come and what
 * step they are given. A frame callback records its step and may arm the timer again, which is how
 * a run of frames goes on. The loop is then run until enough steps are in or its time limit has
 * passed.
 */
#include "platform/linux/window/frame_timer.h"

#include <chrono>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/src/common/util/eventfd_waiter.h"
#include "tests/support/virtual_loop_time.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

class FrameTimerTest : public testing::Test {
  protected:
    // Must stay declared before time_, which is built on it and so has to be destroyed first.
    MainLoop loop_{std::make_shared<EventFdWaiter>()};
    test::VirtualLoopTime time_{loop_};
    std::vector<float> steps_;
};

TEST_F(FrameTimerTest, FirstFrameRunsAtOnceWithOneSixtiethThenFramesArePaced) {
    std::vector<MainLoop::TimePoint> times;
    FrameTimer timer(loop_, [&](float dt) {
        steps_.push_back(dt);
        times.push_back(loop_.now());
        if (steps_.size() < 3)
            timer.arm();
    });
    auto const armed = loop_.now();
    timer.arm();
    loop_.runUntil([&] { return steps_.size() == 3; }, 10s);
    ASSERT_EQ(steps_.size(), 3u);
    EXPECT_EQ(times[0], armed);
    EXPECT_EQ(steps_[0], 0.016666668f);
    for (std::size_t i = 1; i < steps_.size(); ++i) {
        EXPECT_NEAR(steps_[i], 1.0f / 60.0f, 1e-6f) << i;
        EXPECT_NEAR(std::chrono::duration<double>(times[i] - times[i - 1]).count(), 1.0 / 60.0, 1e-6) << i;
    }
}

TEST_F(FrameTimerTest, FramesArmedFromSlowFramesKeepTheCadence) {
    // Each frame takes 5 ms before it arms the next one: the next one is still due 1/60 s after it.
    FrameTimer timer(loop_, [&](float dt) {
        steps_.push_back(dt);
        // The frame's own 5 ms must not be added to the period: the next step is still about 16.7
        // ms, not 21.7 ms.
        time_.advance(5ms);
        if (steps_.size() < 4)
            timer.arm();
    });
    timer.arm();
    loop_.runUntil([&] { return steps_.size() == 4; }, 10s);
    ASSERT_EQ(steps_.size(), 4u);
    for (std::size_t i = 1; i < steps_.size(); ++i) {
        EXPECT_NEAR(steps_[i], 1.0f / 60.0f, 1e-6f) << i;
    }
}

TEST_F(FrameTimerTest, StepCountsFromTheLastFrameAcrossIdleTime) {
    FrameTimer timer(loop_, [&](float dt) { steps_.push_back(dt); });
    timer.arm();
    loop_.runUntil([&] { return steps_.size() == 1; }, 10s);
    time_.advance(2s);
    timer.arm();
    loop_.runUntil([&] { return steps_.size() == 2; }, 10s);
    ASSERT_EQ(steps_.size(), 2u);
    // The frame armed after the idle 2 s comes a period later, not at once, so the step is 2 +
    // 0.0167 = 2.0167 s.
    EXPECT_NEAR(steps_[1], 2.0f + 1.0f / 60.0f, 1e-4f);
}

TEST_F(FrameTimerTest, ArmingTwiceRunsOneFrameAndIdleRunsNone) {
    FrameTimer timer(loop_, [&](float dt) { steps_.push_back(dt); });
    timer.arm();
    timer.arm();
    EXPECT_TRUE(timer.isArmed());
    // The condition is never met, so the loop goes on to its limit and a second frame would have
    // time to show.
    loop_.runUntil([] { return false; }, 10s);
    EXPECT_EQ(steps_.size(), 1u);
    EXPECT_FALSE(timer.isArmed());
}

TEST_F(FrameTimerTest, DisarmedOrDestroyedTimerRunsNoFrame) {
    {
        FrameTimer timer(loop_, [&](float dt) { steps_.push_back(dt); });
        timer.arm();
        timer.disarm();
        EXPECT_FALSE(timer.isArmed());
        loop_.runUntil([] { return false; }, 1s);
        // Armed again so that the timer is destroyed with a frame still due.
        timer.arm();
    }
    loop_.runUntil([] { return false; }, 1s);
    EXPECT_TRUE(steps_.empty());
}

TEST_F(FrameTimerTest, AFrameMayDestroyItsTimer) {
    std::unique_ptr<FrameTimer> timer;
    timer = std::make_unique<FrameTimer>(loop_, [&](float dt) {
        steps_.push_back(dt);
        // Destroys the timer from inside its own callback, after the step is recorded.
        timer.reset();
    });
    timer->arm();
    loop_.runUntil([&] { return timer == nullptr; }, 10s);
    EXPECT_EQ(steps_.size(), 1u);
}

}  // namespace
}  // namespace qm

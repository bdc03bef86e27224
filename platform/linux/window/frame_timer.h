// FrameTimer: paces one window's frames. The first frame runs at the loop's next pass; after it,
// arming schedules a single frame 1/60 s after the last one was due, or 1/60 s ahead when that
// moment has passed (arming again before it runs changes nothing). The frame gets the time since
// the previous frame, 1/60 s for the first. Nothing runs while it is not armed, so an idle window
// costs nothing. Main thread only.
#pragma once

#include <functional>
#include <optional>

#include "sdk/src/common/util/main_loop.h"

namespace qm {

class FrameTimer {
  public:
    // 1/60 s in single precision, the first frame's step.
    static constexpr float kFirstStep = 1.0f / 60.0f;

    FrameTimer(MainLoop& loop, std::function<void(float dt)> frame);
    ~FrameTimer();
    FrameTimer(FrameTimer const&) = delete;
    FrameTimer& operator=(FrameTimer const&) = delete;

    void arm();
    // The armed frame does not run; the next frame's step still counts from the last one that did.
    void disarm() noexcept;
    bool isArmed() const { return id_ != 0; }

  private:
    void fire();

    MainLoop& loop_;
    std::function<void(float)> frame_;
    MainLoop::TimerId id_ = 0;
    std::optional<MainLoop::TimePoint> lastFrame_;
    // When the armed frame and the last one were due: frames armed one after another keep a steady
    // cadence instead of adding up the lateness of each wake-up.
    MainLoop::TimePoint due_;
    std::optional<MainLoop::TimePoint> lastDue_;
};

}  // namespace qm

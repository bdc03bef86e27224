#include "platform/linux/window/frame_timer.h"

#include <chrono>

namespace qm {

namespace {
constexpr auto kFrameDelay =
    std::chrono::duration_cast<MainLoop::Duration>(std::chrono::duration<double>(1.0 / 60.0));
}  // namespace

FrameTimer::FrameTimer(MainLoop& loop, std::function<void(float)> frame)
    : loop_(loop), frame_(std::move(frame)) {}

FrameTimer::~FrameTimer() {
    disarm();
}

void FrameTimer::arm() {
    if (id_ != 0) {
        return;
    }
    auto const now = loop_.now();
    // A window's first frame is drawn as soon as it is shown, as a new window's contents are
    // expected at once: only the frames after it are paced.
    due_ = lastFrame_ ? now + kFrameDelay : now;
    if (lastDue_ && *lastDue_ + kFrameDelay<due_&& * lastDue_ + kFrameDelay> now) {
        due_ = *lastDue_ + kFrameDelay;
    }
    id_ = loop_.addTimer(due_ - now, MainLoop::Duration::zero(), [this] { fire(); });
}

void FrameTimer::disarm() noexcept {
    if (id_ != 0) {
        loop_.cancelTimer(id_);
        id_ = 0;
    }
}

void FrameTimer::fire() {
    id_ = 0;
    lastDue_ = due_;
    auto const now = loop_.now();
    float const dt = lastFrame_ ? std::chrono::duration<float>(now - *lastFrame_).count() : kFirstStep;
    lastFrame_ = now;
    // The frame may arm again or destroy this timer: it runs from a copy, and nothing follows it.
    auto const frame = frame_;
    frame(dt);
}

}  // namespace qm

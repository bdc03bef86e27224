#include "sdk/src/common/util/timer.h"

#include <chrono>

namespace qm {

Timer::~Timer() {
    stop();
}

void Timer::start(int milliseconds, bool repeat) {
    stop();
    // Milliseconds to seconds in single precision, as the interval has always been computed.
    auto const seconds = static_cast<double>(static_cast<float>(milliseconds) * 0.001F);
    auto const interval =
        std::chrono::duration_cast<MainLoop::Duration>(std::chrono::duration<double>(seconds));
    // The callout runs in the loop's callback guard. It touches the timer only through the
    // emission, which copes with the timer being destroyed by a handler; stop() cancels first, so
    // a destroyed timer is never called again.
    id_ = mainLoop().addTimer(interval, repeat ? interval : MainLoop::Duration::zero(),
                              [this] { fired.emit(*this); });
}

void Timer::stop() noexcept {
    if (id_ != 0) {
        mainLoop().cancelTimer(id_);
        id_ = 0;
    }
}

bool Timer::isScheduled() const {
    return id_ != 0 && mainLoop().isTimerScheduled(id_);
}

}  // namespace qm

// EventFdWaiter: the main loop's waiter when no window exists. It sleeps in poll on an eventfd that
// wake() increments from any thread.
#pragma once

#include "platform/linux/posix/wake_event.h"
#include "sdk/src/common/util/loop_waiter.h"

namespace qm {

class EventFdWaiter final : public LoopWaiter {
  public:
    // Throws std::system_error when the descriptor cannot be made.
    EventFdWaiter() = default;

    void wait(std::optional<std::chrono::nanoseconds> timeout) override;
    void wake() noexcept override;

  private:
    WakeEvent event_;
};

}  // namespace qm

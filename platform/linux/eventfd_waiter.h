// EventFdWaiter: the main loop's waiter when no window exists. It sleeps in poll on an eventfd that
// wake() increments from any thread.
#pragma once

#include "platform/linux/loop_waiter.h"

namespace qm {

class EventFdWaiter final : public LoopWaiter {
  public:
    // Throws std::system_error when the descriptor cannot be made.
    EventFdWaiter();
    ~EventFdWaiter() override;

    void wait(std::optional<std::chrono::nanoseconds> timeout) override;
    void wake() noexcept override;

  private:
    int fd_;
};

}  // namespace qm

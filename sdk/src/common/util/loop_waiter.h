// LoopWaiter: how the main loop sleeps between passes and how other threads wake it. The loop waits
// on its own wake-up descriptor while no window exists; a window host plugs in a waiter that also
// serves its window events.
#pragma once

#include <chrono>
#include <optional>

namespace qm {

class LoopWaiter {
  public:
    virtual ~LoopWaiter() = default;

    // Blocks until wake() is called or the timeout has passed; no timeout waits without a limit.
    // Returning early is allowed: the loop re-checks its timers and calls after every wait. A waiter
    // that serves a window dispatches the window's events in here.
    virtual void wait(std::optional<std::chrono::nanoseconds> timeout) = 0;

    // Any thread; never blocks. A wake that comes before wait() makes that wait return at once.
    virtual void wake() noexcept = 0;

  protected:
    LoopWaiter() = default;
    LoopWaiter(LoopWaiter const&) = delete;
    LoopWaiter& operator=(LoopWaiter const&) = delete;
};

}  // namespace qm

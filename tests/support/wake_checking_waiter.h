// WakeCheckingWaiter: the real eventfd waiter, with every wait cut at a limit that a woken wait never
// reaches. It counts the waits that ran into that limit, so a test can tell that the loop's sleep
// ended by a wake-up and not by running out of time (a lost wake-up only makes a loop slower, which
// no other check would notice).
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

#include "sdk/src/common/util/eventfd_waiter.h"
#include "sdk/src/common/util/loop_waiter.h"

namespace qm::test {

class WakeCheckingWaiter final : public LoopWaiter {
  public:
    explicit WakeCheckingWaiter(std::chrono::nanoseconds limit = std::chrono::seconds(20));

    void wait(std::optional<std::chrono::nanoseconds> timeout) override;
    void wake() noexcept override;

    // Waits that ended at the limit instead of being woken.
    int waitsRunOut() const noexcept { return runOut_.load(); }
    // Any thread: true once the loop's thread has begun its `count`-th wait (false after the
    // safety-net timeout), so that what the test does next finds the loop asleep.
    bool awaitWait(int count = 1) const;

  private:
    std::chrono::nanoseconds limit_;
    EventFdWaiter inner_;
    std::atomic<int> begun_{0};
    std::atomic<int> runOut_{0};
};

}  // namespace qm::test

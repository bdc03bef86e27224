/*
 * Passes waits and wake-ups on to an eventfd waiter and keeps two atomic counts, waits begun and
 * waits run out, which a test can read from another thread.
 */
#include "tests/support/wake_checking_waiter.h"

#include "tests/support/wait_until.h"

namespace qm::test {

WakeCheckingWaiter::WakeCheckingWaiter(std::chrono::nanoseconds limit) : limit_(limit) {}

void WakeCheckingWaiter::wait(std::optional<std::chrono::nanoseconds> timeout) {
    // With a 20 s limit, a 5 s timeout passes unchanged and is never counted; 30 s, or none, is
    // cut to 20 s.
    const bool capped = !timeout || *timeout > limit_;
    const auto start = std::chrono::steady_clock::now();
    begun_.fetch_add(1);
    inner_.wait(capped ? limit_ : *timeout);
    if (capped && std::chrono::steady_clock::now() - start >= limit_) {
        runOut_.fetch_add(1);
    }
}

void WakeCheckingWaiter::wake() noexcept {
    inner_.wake();
}

bool WakeCheckingWaiter::awaitWait(int count) const {
    return waitUntil([&] { return begun_.load() >= count; });
}

}  // namespace qm::test

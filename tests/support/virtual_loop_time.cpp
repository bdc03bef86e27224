/*
 * Replaces a main loop's clock and its waiter with a pair that share one atomic nanosecond count.
 * When the loop waits with a timeout, the waiter adds that timeout to the count and returns at
 * once, and the time source then reports the later time. The destructor puts the loop's former
 * pair back.
 */
#include "tests/support/virtual_loop_time.h"

namespace qm::test {

namespace {

class VirtualWaiter final : public LoopWaiter {
  public:
    explicit VirtualWaiter(std::shared_ptr<std::atomic<std::int64_t>> nanoseconds)
        : nanoseconds_(std::move(nanoseconds)) {}

    void wait(std::optional<std::chrono::nanoseconds> timeout) override {
        // A wait without a timeout has no length to add, so it returns at once and leaves the
        // clock where it is.
        if (timeout) {
            nanoseconds_->fetch_add(timeout->count());
        }
    }
    void wake() noexcept override {}

  private:
    std::shared_ptr<std::atomic<std::int64_t>> nanoseconds_;
};

}  // namespace

VirtualLoopTime::VirtualLoopTime(MainLoop& loop)
    : loop_(loop), nanoseconds_(std::make_shared<std::atomic<std::int64_t>>(0)) {
    // Far from the epoch, so that times before "now" stay valid time points.
    auto const origin = MainLoop::TimePoint(std::chrono::hours(24 * 365));
    // The lambda holds its own share of the count, so it does not refer back to this object.
    previousTime_ = loop_.replaceTimeSource(
        [origin, ns = nanoseconds_] { return origin + std::chrono::nanoseconds(ns->load()); });
    previousWaiter_ = loop_.replaceWaiter(std::make_shared<VirtualWaiter>(nanoseconds_));
}

VirtualLoopTime::~VirtualLoopTime() {
    loop_.replaceWaiter(previousWaiter_);
    loop_.replaceTimeSource(previousTime_);
}

std::chrono::milliseconds VirtualLoopTime::elapsed() const {
    // Rounds down to whole milliseconds: 1,999,999 ns gives 1 ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::nanoseconds(nanoseconds_->load()));
}

void VirtualLoopTime::advance(std::chrono::nanoseconds step) {
    nanoseconds_->fetch_add(step.count());
}

}  // namespace qm::test

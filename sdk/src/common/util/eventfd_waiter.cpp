#include "sdk/src/common/util/eventfd_waiter.h"

#include <poll.h>

#include <algorithm>
#include <cstdint>

namespace qm {

void EventFdWaiter::wait(std::optional<std::chrono::nanoseconds> timeout) {
    timespec limit{};
    timespec* limitPointer = nullptr;
    if (timeout) {
        auto const ns = std::max<std::int64_t>(timeout->count(), 0);
        limit.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        limitPointer = &limit;
    }
    pollfd entry{event_.fd(), POLLIN, 0};
    // EINTR and time-outs simply return: the loop re-checks everything after each wait. Several
    // wakes since the last wait fold into this one return.
    if (::ppoll(&entry, 1, limitPointer, nullptr) > 0 && (entry.revents & POLLIN) != 0) {
        event_.drain();
    }
}

void EventFdWaiter::wake() noexcept {
    event_.signal();
}

}  // namespace qm

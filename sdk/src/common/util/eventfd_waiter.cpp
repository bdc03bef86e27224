#include "sdk/src/common/util/eventfd_waiter.h"

#include "platform/linux/posix/timed_poll.h"

namespace qm {

void EventFdWaiter::wait(std::optional<std::chrono::nanoseconds> timeout) {
    pollfd entry{event_.fd(), POLLIN, 0};
    // EINTR and time-outs simply return: the loop re-checks everything after each wait. Several
    // wakes since the last wait fold into this one return.
    if (timedPoll(std::span(&entry, 1), timeout) > 0 && (entry.revents & POLLIN) != 0) {
        event_.drain();
    }
}

void EventFdWaiter::wake() noexcept {
    event_.signal();
}

}  // namespace qm

#include "platform/linux/eventfd_waiter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace qm {

EventFdWaiter::EventFdWaiter() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

EventFdWaiter::~EventFdWaiter() {
    ::close(fd_);
}

void EventFdWaiter::wait(std::optional<std::chrono::nanoseconds> timeout) {
    timespec limit{};
    timespec* limitPointer = nullptr;
    if (timeout) {
        auto const ns = std::max<std::int64_t>(timeout->count(), 0);
        limit.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        limitPointer = &limit;
    }
    pollfd entry{fd_, POLLIN, 0};
    // EINTR and time-outs simply return: the loop re-checks everything after each wait.
    if (::ppoll(&entry, 1, limitPointer, nullptr) > 0 && (entry.revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        // Resets the counter; several wakes since the last wait fold into this one return.
        [[maybe_unused]] auto const ignored = ::read(fd_, &count, sizeof count);
    }
}

void EventFdWaiter::wake() noexcept {
    std::uint64_t const one = 1;
    // Only fails when the counter would overflow, and then a wake is pending anyway.
    [[maybe_unused]] auto const ignored = ::write(fd_, &one, sizeof one);
}

}  // namespace qm

#include "platform/linux/posix/wake_event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace qm {

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd_)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

void WakeEvent::signal() const noexcept {
    const std::uint64_t one = 1;
    // Fails only when the counter would overflow, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

void WakeEvent::drain() const noexcept {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = ::read(fd_.get(), &count, sizeof count);
}

}  // namespace qm

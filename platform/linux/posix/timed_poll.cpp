/*
 * Turns an optional timeout into the timespec that ppoll takes, where a null pointer means no
 * limit.
 */
#include "platform/linux/posix/timed_poll.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace qm {

int timedPoll(std::span<pollfd> descriptors, std::optional<std::chrono::nanoseconds> timeout) {
    timespec limit{};
    timespec* limitPointer = nullptr;
    if (timeout) {
        auto const ns = std::max<std::int64_t>(timeout->count(), 0);
        // 1'500'000'000 ns becomes 1 s and 500'000'000 ns; tv_nsec must stay below one second.
        limit.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        limitPointer = &limit;
    }
    return ::ppoll(descriptors.data(), descriptors.size(), limitPointer, nullptr);
}

}  // namespace qm

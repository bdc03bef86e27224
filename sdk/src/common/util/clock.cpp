/*
 * Reads the system's time of day unless a replacement source is installed.
 */
#include "sdk/src/common/util/clock.h"

#include <sys/time.h>

#include <atomic>

namespace qm {

namespace {

std::atomic<TimeMillisSource> overrideSource{nullptr};

}  // namespace

std::int64_t currentTimeMillis() {
    // Loaded once, so a reset to nullptr between the test and the call cannot lead to a null call.
    if (const TimeMillisSource source = overrideSource.load(std::memory_order_acquire))
        return source();
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + static_cast<std::int64_t>(now.tv_usec) / 1000;
}

void setCurrentTimeMillisSource(TimeMillisSource source) {
    overrideSource.store(source, std::memory_order_release);
}

}  // namespace qm

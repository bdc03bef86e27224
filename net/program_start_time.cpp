#include "net/program_start_time.h"

#include <atomic>
#include <chrono>

namespace qm {

namespace {

constexpr std::int64_t kUnset = -1;

std::atomic<std::int64_t>& startTime() {
    static std::atomic<std::int64_t> value{kUnset};
    return value;
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void markProgramStart() {
    std::int64_t expected = kUnset;
    // Only the first mark counts; later ones (and marks racing with it) keep that value.
    startTime().compare_exchange_strong(expected, nowSeconds());
}

std::int64_t programStartTime() {
    markProgramStart();
    return startTime().load();
}

void setProgramStartTime(std::int64_t secondsSinceEpoch) {
    startTime().store(secondsSinceEpoch);
}

}  // namespace qm

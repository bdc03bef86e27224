// How many threads this process runs, read from /proc/self/task: tests use it to see that worker
// threads have really ended.
#pragma once

#include <chrono>
#include <cstddef>

namespace qm::test {

std::size_t processThreadCount();

// The thread count to compare with later: it first starts and joins one thread, so that helper
// threads a sanitizer starts along with the first thread already count.
std::size_t threadCountBaseline();

// Polls until the process runs at most `count` threads (an ended thread can linger briefly after
// it was joined); false when the timeout passes first.
bool waitForThreadCountAtMost(std::size_t count,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace qm::test

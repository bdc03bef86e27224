/*
 * Counts threads by counting the entries of /proc/self/task, one for each live thread with the
 * caller included; the other functions build on that count.
 */
#include "tests/support/thread_count.h"

#include <boost/filesystem/directory.hpp>
#include <iterator>
#include <thread>

#include "tests/support/wait_until.h"

namespace qm::test {

std::size_t processThreadCount() {
    // The default-made iterator is the end marker, so the distance covers the whole listing.
    return static_cast<std::size_t>(std::distance(boost::filesystem::directory_iterator("/proc/self/task"),
                                                  boost::filesystem::directory_iterator()));
}

std::size_t threadCountBaseline() {
    std::thread([] {}).join();
    return processThreadCount();
}

bool waitForThreadCountAtMost(std::size_t count, std::chrono::milliseconds timeout) {
    return waitUntil([count] { return processThreadCount() <= count; }, timeout);
}

}  // namespace qm::test

#include "tests/support/thread_count.h"

#include <boost/filesystem/directory.hpp>
#include <iterator>
#include <thread>

namespace qm::test {

std::size_t processThreadCount() {
    return static_cast<std::size_t>(std::distance(boost::filesystem::directory_iterator("/proc/self/task"),
                                                  boost::filesystem::directory_iterator()));
}

std::size_t threadCountBaseline() {
    std::thread([] {}).join();
    return processThreadCount();
}

bool waitForThreadCountAtMost(std::size_t count, std::chrono::milliseconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (processThreadCount() > count) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

}  // namespace qm::test

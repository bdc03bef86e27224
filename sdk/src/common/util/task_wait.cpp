#include "sdk/src/common/util/task_wait.h"

#include <thread>

namespace qm {

bool waitForTaskEnd(const Task& task, std::chrono::milliseconds limit) {
    // The state is an atomic without a notification, so poll it at a short interval.
    constexpr std::chrono::milliseconds kPoll{1};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!isEndState(task.state())) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

}  // namespace qm

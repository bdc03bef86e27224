#include "tests/support/thread_sleep.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/wait_until.h"

namespace qm::test {

namespace {

// The state letter of /proc/self/task/<tid>/stat: the first field after the command's ")".
char threadState(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}

}  // namespace

pid_t currentThreadId() {
    return ::gettid();
}

bool waitUntilThreadSleeps(pid_t tid, std::chrono::milliseconds timeout) {
    return waitUntil([tid] { return threadState(tid) == 'S'; }, timeout);
}

}  // namespace qm::test

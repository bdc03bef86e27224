/*
 * Reads the per-thread files under /proc/self/task to tell what a thread is doing. Each read is a
 * snapshot that the thread may outdate at once, so awaitFutexWait repeats futexWaitOf until it
 * sees a futex wait. A thread that has ended has no files left, and the readers of a single thread
 * then give their empty answer: NotBlocked, none or -1.
 */
#include "tests/support/thread_wait_state.h"

#include <sys/syscall.h>

#include <boost/filesystem/directory.hpp>
#include <fstream>
#include <limits>
#include <string>

#include "tests/support/wait_until.h"

namespace qm::test {

std::set<pid_t> threadIds() {
    std::set<pid_t> ids;
    for (auto const& entry : boost::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
    return ids;
}

FutexWait futexWaitOf(pid_t tid) {
    // "NR ARG1 ... ARG6 SP PC" while blocked in a call; "running" otherwise. A futex call's fourth
    // argument is its timeout, null for a wait without one.
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string number;
    if (!(file >> number) || number != std::to_string(SYS_futex)) {
        return FutexWait::NotBlocked;
    }
    std::string address, operation, value, timeout;
    if (!(file >> address >> operation >> value >> timeout)) {
        return FutexWait::NotBlocked;
    }
    // The kernel prints the arguments in hex, so a null timeout reads "0x0", which base 16 parses
    // to 0.
    return std::stoull(timeout, nullptr, 16) == 0 ? FutexWait::Untimed : FutexWait::Timed;
}

std::optional<long> blockedCallOf(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = 0;
    if (!(file >> number) || number < 0) {
        return std::nullopt;  // "running", or -1 when blocked outside a call
    }
    return number;
}

long sleepsOf(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string key;
    while (file >> key) {
        if (key == "voluntary_ctxt_switches:") {
            long count = 0;
            file >> count;
            return count;
        }
        // Drops the rest of the line, so the next word read is again a key and not a value.
        file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return -1;
}

FutexWait awaitFutexWait(pid_t tid, std::chrono::milliseconds timeout) {
    FutexWait seen = FutexWait::NotBlocked;
    // The condition stores what it saw, so the result is the very state that ended the polling,
    // not a second reading.
    waitUntil([&] { return (seen = futexWaitOf(tid)) != FutexWait::NotBlocked; }, timeout);
    return seen;
}

}  // namespace qm::test

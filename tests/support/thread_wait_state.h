// What the kernel says a thread of this process is blocked in, from /proc/self/task/<tid>/syscall:
// tests use it to see that an idle worker sleeps until it is woken instead of waking on a clock,
// without timing anything.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <set>

namespace qm::test {

// The ids of this process's threads now.
std::set<pid_t> threadIds();

enum class FutexWait {
    NotBlocked,  // running, or blocked in another call
    Untimed,     // a futex wait with no timeout: only a wake ends it
    Timed,       // a futex wait that a clock ends
};

FutexWait futexWaitOf(pid_t tid);

// The number of the system call the thread is blocked in now; none while it runs.
std::optional<long> blockedCallOf(pid_t tid);

// The times the thread has gone to sleep so far (voluntary context switches): each is one wake-up.
long sleepsOf(pid_t tid);

// Polls until the thread is in a futex wait and says which kind; NotBlocked when it never blocks
// in one within the timeout.
FutexWait awaitFutexWait(pid_t tid, std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace qm::test

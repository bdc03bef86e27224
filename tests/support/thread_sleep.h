// Whether a thread of this process is asleep in the kernel (blocked on a lock, a condition or I/O),
// read from /proc/self/task: a test waits for it before checking what a blocked call has not done.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace qm::test {

// The kernel's id of the calling thread.
pid_t currentThreadId();

// Polls until thread `tid` of this process is asleep; false when the timeout passes first.
bool waitUntilThreadSleeps(pid_t tid, std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace qm::test

// Identity and liveness of processes and threads: the running process id, the calling thread's
// system-wide id, the running executable and whether another process still exists.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace qm {

// getpid().
pid_t currentProcessId();

// The calling thread's system-wide id (gettid()).
std::uint64_t currentThreadId();

// True unless kill(pid, 0) fails with ESRCH: a process of another account (EPERM) counts as alive.
// An id of 0 or below names no single process and is never alive.
bool isProcessAlive(pid_t pid);

// The real path of the running executable (/proc/self/exe), UTF-8; empty when unreadable.
std::string currentExecutablePath();

}  // namespace qm

// ProcessEndWatch: tells when another process (not necessarily a child of this one) has ended. It
// watches a process descriptor, so the end shows as soon as the process has terminated, before
// anyone reaps it, and a later process that reuses the number is never taken for it.
#pragma once

#include <sys/types.h>

#include <chrono>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

class ProcessEndWatch {
  public:
    // Starts watching pid. When the system offers no process descriptor, ended() falls back to
    // isProcessAlive (a process counts as gone only once it is reaped).
    explicit ProcessEndWatch(pid_t pid);

    // True once the process has ended; waits for that at most `wait`. Any thread.
    bool ended(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) const;

  private:
    const pid_t pid_;
    UniqueFd pidfd_;
    bool goneAtStart_ = false;
};

}  // namespace qm

// ChildReaper: waits for the children whose handles were dropped while they still ran, so that none
// of them stays behind as a zombie. It waits for those pids only (never waitpid(-1), which would steal
// the end of a child that someone else still waits for). Its thread runs only while it has children.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/posix/unique_fd.h"
#include "platform/linux/posix/wake_event.h"

namespace qm {

class ChildReaper {
  public:
    // The process-wide reaper.
    static ChildReaper& instance();

    ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;
    // Stops the thread; children still running are left to the system.
    ~ChildReaper();

    // Called on the reaper's thread with the child's wait status once it is reaped.
    using EndHandler = std::function<void(int waitStatus)>;

    // Takes over a child of this process that nobody else waits for. pidfd may be empty (the child
    // is then polled every 100 ms instead of being watched). `ended`, when given, learns how the
    // child ended; what it throws is dropped. Never throws. Any thread.
    void adopt(pid_t pid, UniqueFd pidfd, EndHandler ended = {}) noexcept;

    // The number of adopted children not reaped yet.
    std::size_t pendingCount() const;

  private:
    struct Child {
        pid_t pid;
        UniqueFd pidfd;
        EndHandler ended;
    };
    struct Reaped {
        EndHandler ended;
        int waitStatus;
    };

    void run();
    // Under the lock: reaps the children that have ended; their handlers are left in `reaped` to be
    // called once the lock is let go.
    void reapEnded(std::vector<Reaped>& reaped);

    mutable std::mutex mutex_;
    std::vector<Child> children_;
    WakeEvent wake_;
    std::thread thread_;
    bool threadRunning_ = false;
    bool stopping_ = false;
};

}  // namespace qm

/*
 * Opens a process descriptor once, at construction, and polls it on each query, so the answer
 * stays tied to the process that held the number then.
 */
#include "platform/linux/process_end_watch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/posix/process_identity.h"

namespace qm {

ProcessEndWatch::ProcessEndWatch(pid_t pid) : pid_(pid) {
    if (pid <= 0) {
        goneAtStart_ = true;
        return;
    }
#ifdef SYS_pidfd_open
    pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    // ESRCH means there is no such process, so it counts as ended; after another failure, such as
    // ENOSYS, ended() asks isProcessAlive.
    if (!pidfd_ && errno == ESRCH)
        goneAtStart_ = true;
#endif
}

bool ProcessEndWatch::ended(std::chrono::milliseconds wait) const {
    if (goneAtStart_)
        return true;
    if (!pidfd_)
        return !isProcessAlive(pid_);
    // A process descriptor becomes readable when its process terminates.
    pollfd watched{pidfd_.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&watched, 1, static_cast<int>(wait.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace qm

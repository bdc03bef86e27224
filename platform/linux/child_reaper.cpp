#include "platform/linux/child_reaper.h"

#include <poll.h>
#include <sys/wait.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

namespace qm {

ChildReaper& ChildReaper::instance() {
    static ChildReaper reaper;
    return reaper;
}

ChildReaper::ChildReaper() = default;

ChildReaper::~ChildReaper() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        thread = std::move(thread_);
    }
    wake_.signal();
    if (thread.joinable())
        thread.join();
}

void ChildReaper::adopt(pid_t pid, UniqueFd pidfd, EndHandler ended) noexcept {
    if (pid <= 0)
        return;
    std::lock_guard lock(mutex_);
    if (stopping_)
        return;
    try {
        children_.push_back(Child{pid, std::move(pidfd), std::move(ended)});
    } catch (const std::bad_alloc&) {
        // Not listed: the child is left to the system rather than throwing here.
        return;
    }
    if (threadRunning_) {
        wake_.signal();
        return;
    }
    // A previous thread that ran out of children has already left run() (it cleared the flag under
    // this lock as its last step), so joining it here cannot wait on the lock.
    if (thread_.joinable())
        thread_.join();
    try {
        thread_ = std::thread([this] { run(); });
        threadRunning_ = true;
    } catch (const std::system_error&) {
        // No thread now: the child stays listed and the next adoption tries again.
    }
}

std::size_t ChildReaper::pendingCount() const {
    std::lock_guard lock(mutex_);
    return children_.size();
}

void ChildReaper::reapEnded(std::vector<Reaped>& reaped) {
    for (auto it = children_.begin(); it != children_.end();) {
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(it->pid, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == it->pid && it->ended)
            reaped.push_back(Reaped{std::move(it->ended), status});
        // ECHILD: the child is gone already (for instance SIGCHLD is ignored); nothing left to reap.
        if (result == it->pid || (result < 0 && errno == ECHILD))
            it = children_.erase(it);
        else
            ++it;
    }
}

void ChildReaper::run() {
    std::vector<pollfd> fds;
    std::vector<Reaped> reaped;
    const auto report = [&reaped] {
        for (Reaped& child : std::exchange(reaped, {})) {
            try {
                child.ended(child.waitStatus);
            } catch (...) {
            }
        }
    };
    for (;;) {
        int timeout = -1;
        {
            std::unique_lock lock(mutex_);
            reapEnded(reaped);
            if (stopping_ || children_.empty()) {
                // The handlers run before the thread says it is gone: a later adoption joins it
                // and so waits for them, and the reaper's destructor too.
                lock.unlock();
                report();
                lock.lock();
                reapEnded(reaped);
                if (reaped.empty() && (stopping_ || children_.empty())) {
                    threadRunning_ = false;
                    return;
                }
                continue;
            }
            fds.assign(1, pollfd{wake_.fd(), POLLIN, 0});
            for (const Child& child : children_) {
                if (child.pidfd)
                    fds.push_back(pollfd{child.pidfd.get(), POLLIN, 0});
                else
                    timeout = 100;
            }
        }
        report();
        if (::poll(fds.data(), fds.size(), timeout) > 0 && (fds[0].revents & POLLIN))
            wake_.drain();
    }
}

}  // namespace qm

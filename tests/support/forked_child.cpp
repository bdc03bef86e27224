/*
 * Runs a function in a forked copy of the process and lets the parent wait for it, look at it or
 * end it, with a pipe for signals between the two. status_ stays empty until wait() has finished
 * with the child; from then on it answers later calls, and no signal goes to a pid the system may
 * have given to another process.
 */
#include "tests/support/forked_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace qm::test {

int currentThreadCount() {
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* item = ::readdir(dir))
        if (item->d_name[0] != '.')
            ++count;
    ::closedir(dir);
    return count;
}

// The source is left with pid -1, so its destructor does not kill the child that now belongs here.
ForkedChild::ForkedChild(ForkedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, std::nullopt)) {}

ForkedChild::~ForkedChild() {
    if (pid_ > 0 && !status_)
        kill();
}

int ForkedChild::wait(std::chrono::milliseconds timeout) {
    if (status_)
        return *status_;
    // A pidfd becomes readable when the process ends, which gives the wait a timeout that waitpid
    // lacks. Without a pidfd the timeout is not applied and waitpid blocks until the child ends.
    UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (pidFd) {
        pollfd item{pidFd.get(), POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&item, 1, static_cast<int>(timeout.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0)
            ::kill(pid_, SIGKILL);  // the safety net ran out
    }
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0) {
        if (errno != EINTR) {
            status_ = -1;
            return *status_;
        }
    }
    // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return *status_;
}

bool ForkedChild::running() const {
    if (status_)
        return false;
    // Zeroed because waitid with WNOHANG succeeds for a child still running, and si_pid of 0 is
    // what tells that case apart. WNOWAIT leaves an ended child for wait() to reap.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

int ForkedChild::kill() {
    if (!status_)
        ::kill(pid_, SIGKILL);
    return wait();
}

ForkedChild forkChild(const std::function<int()>& body) {
    const int threads = currentThreadCount();
    if (threads != 1)
        throw std::logic_error("forkChild: the process runs " + std::to_string(threads) +
                               " threads; forking it is unsafe (run the piece as a helper program instead)");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        int result = 125;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result);
    }
    return ForkedChild(pid);
}

SyncPipe::SyncPipe() {
    int fds[2];
    // O_CLOEXEC keeps both ends out of programs started by exec; a forked child still inherits
    // them.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    read_.reset(fds[0]);
    write_.reset(fds[1]);
}

void SyncPipe::signal(char value) const {
    while (::write(write_.get(), &value, 1) < 0 && errno == EINTR) {
    }
}

std::optional<char> SyncPipe::wait(std::chrono::milliseconds timeout) const {
    pollfd item{read_.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&item, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return std::nullopt;
    char value = 0;
    ssize_t n;
    do {
        n = ::read(read_.get(), &value, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? std::optional<char>(value) : std::nullopt;
}

}  // namespace qm::test

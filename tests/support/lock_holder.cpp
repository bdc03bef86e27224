/*
 * Starts a probe process with its input and output on pipes, and uses them as the whole protocol.
 * The constructor waits for the line "held"; the destructor closes the input, which tells the
 * probe to finish, and then collects its exit. A failed start or another answer does not throw but
 * leaves held() false, with the reason or the probe's own words in output().
 */
#include "tests/support/lock_holder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "tests/support/run_as_user.h"

namespace qm::test {

namespace {

// Safety nets only: the probe answers and ends at once.
constexpr int kAnswerMs = 30000;
// kAnswerMs bounds each wait for output, not the sum of them; this one bounds the wait for the
// exit.
constexpr int kEndMs = 30000;

}  // namespace

LockHolder::LockHolder(const std::string& probe, const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& environment) {
    int inPipe[2];
    int outPipe[2];
    // Close-on-exec keeps these descriptors out of the probe, which gets only the dup2 copies at
    // 0, 1 and 2. If it inherited the write end of its own input, it would never see that input
    // end.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    UniqueFd inRead(inPipe[0]), outRead(outPipe[0]), outWrite(outPipe[1]);
    input_ = UniqueFd(inPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 2);
    std::vector<std::string> argv = {probe, "hold-lock", name};
    std::vector<std::string> env = detail::environmentWith(environment);
    std::vector<char*> argvPointers = detail::pointers(argv);
    std::vector<char*> envPointers = detail::pointers(env);
    const int error =
        ::posix_spawn(&pid_, probe.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // A failed spawn leaves the pid unspecified; -1 tells the destructor that there is no
        // child to wait for.
        pid_ = -1;
        output_ = "cannot start " + probe + ": " + std::strerror(error);
        return;
    }
    // With this copy open, a probe that dies early would not end the output, and the poll below
    // would run to its timeout.
    outWrite.reset();
    // "held" ends the first line once the lock is taken; anything else, or the end, is a failure.
    char buffer[256];
    // One read may bring only part of the line, such as "he" and then "ld\n", so pieces are
    // gathered up to a line feed.
    while (output_.find('\n') == std::string::npos) {
        pollfd item{outRead.get(), POLLIN, 0};
        if (::poll(&item, 1, kAnswerMs) <= 0)
            break;
        const ssize_t count = ::read(outRead.get(), buffer, sizeof buffer);
        if (count <= 0)
            break;
        output_.append(buffer, static_cast<std::size_t>(count));
    }
    // Errors share the pipe, so a message printed before "held" also makes this false.
    held_ = output_ == "held\n";
}

LockHolder::~LockHolder() {
    input_.reset();
    if (pid_ < 0)
        return;
    // A pidfd turns readable when the process ends, which gives the wait a time limit that waitpid
    // lacks. Without a pidfd the probe is killed at once.
    const UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    pollfd item{pidFd.get(), POLLIN, 0};
    if (!pidFd || ::poll(&item, 1, kEndMs) <= 0)
        ::kill(pid_, SIGKILL);
    int status = 0;
    // Collects the child whether it ended by itself or was killed, so no zombie stays behind.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace qm::test

/*
 * Runs a command with its standard streams on pipes, feeds it input while collecting its output,
 * and reports how it ended. runAsUserWith() only puts the helper and the two ids in front of the
 * command; it and runCommand() both go through spawnAndCollect(). One deadline covers the pumping
 * and the wait for the exit after it. A child that passes the deadline is killed, then reaped by
 * the same waitpid as one that ended by itself.
 */
#include "tests/support/run_as_user.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "platform/linux/posix/unique_fd.h"

extern char** environ;

namespace qm::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll would take that as no limit: 1500.7 ms left gives 1500, a deadline
// already past gives 0.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Starts argv with stdin from one pipe and stdout+stderr into another, pumps both until the output
// ends, then waits for the process; kills it when the deadline passes.
RunResult spawnAndCollect(std::vector<std::string> argv, const RunOptions& options) {
    RunResult result;
    int inPipe[2];
    int outPipe[2];
    // Close-on-exec keeps these ends out of programs that other threads start meanwhile; the
    // copies dup2 makes on 0, 1 and 2 do not carry the flag.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    UniqueFd inRead(inPipe[0]), inWrite(inPipe[1]), outRead(outPipe[0]), outWrite(outPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 2);
    // File actions run in the order added, so this must follow the dup2 calls: it closes the pipe
    // ends they copy from, with everything else from 3 up.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());

    std::vector<std::string> env = detail::environmentWith(options.environment);
    // Both arrays point into argv and env, which must stay unchanged until the spawn returns.
    std::vector<char*> argvPointers = detail::pointers(argv);
    std::vector<char*> envPointers = detail::pointers(env);
    pid_t pid = -1;
    const int spawnError =
        ::posix_spawnp(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error instead of setting errno. No child exists then, so there is
    // nothing to reap, and 127 is the shell's code for a command not found.
    if (spawnError != 0) {
        result.exitCode = 127;
        result.output = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawnError);
        return result;
    }
    inRead.reset();
    // While this process held a write end, the read below would never see the end of the output.
    outWrite.reset();

    const Clock::time_point deadline = Clock::now() + options.timeout;
    std::string_view input = options.input;
    // With no input the command sees end of file at once. Otherwise the pipe is made non-blocking,
    // so that a full one cannot stop this loop from draining the output while the command waits to
    // write.
    if (input.empty())
        inWrite.reset();
    ::fcntl(inWrite.get(), F_SETFL, O_NONBLOCK);
    char buffer[4096];
    // The output ends when its last writer closes it, so a background process that inherited it
    // keeps the loop going, at most until the deadline.
    while (outRead) {
        pollfd items[2] = {{outRead.get(), POLLIN, 0}, {inWrite.get(), POLLOUT, 0}};
        // Once the input is closed only the first entry is polled, and the second keeps revents at
        // 0.
        const int ready = ::poll(items, inWrite ? 2 : 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (inWrite && (items[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // A write may take only part: if 65536 of 100000 bytes go in, 34464 stay for the next
            // round.
            const ssize_t n = ::write(inWrite.get(), input.data(), input.size());
            if (n > 0)
                input.remove_prefix(static_cast<std::size_t>(n));
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                input = {};
            if (input.empty())
                inWrite.reset();
        }
        // A hang-up can arrive with data still in the pipe, so it leads to a read too; only a read
        // of 0 or a real error ends the output.
        if (items[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(outRead.get(), buffer, sizeof buffer);
            if (n > 0)
                result.output.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                outRead.reset();
        }
    }
    inWrite.reset();

    // The output can end before the process does (it may close its descriptors).
    if (!result.timedOut) {
        // waitpid has no time limit, but a pidfd becomes readable when the process ends, so poll
        // can wait for that within what is left of the deadline.
        UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        pollfd item{pidFd.get(), POLLIN, 0};
        if (pidFd && ::poll(&item, 1, remainingMs(deadline)) == 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // exitCode stays -1 here; a command killed at the deadline normally ends with signal 9.
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace

bool canSwitchUser() {
    return ::geteuid() == 0;
}

namespace detail {

std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::map<std::string, std::string> values;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        // Split at the first "=", so A=b=c gives the name A and the value b=c.
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : overrides)
        values[name] = value;
    std::vector<std::string> result;
    for (const auto& [name, value] : values)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    // posix_spawn gets no count and finds the end of the array by this null.
    result.push_back(nullptr);
    return result;
}

RunResult runAsUserWith(const std::string& dropPrivileges, const std::vector<std::string>& command,
                        const RunOptions& options) {
    // With the default ids, the command {"id"} becomes {helper, "65534", "65534", "id"}.
    std::vector<std::string> argv = {dropPrivileges, std::to_string(options.uid),
                                     std::to_string(options.gid)};
    argv.insert(argv.end(), command.begin(), command.end());
    return spawnAndCollect(std::move(argv), options);
}

}  // namespace detail

RunResult runCommand(const std::vector<std::string>& command, const RunOptions& options) {
    return spawnAndCollect(command, options);
}

}  // namespace qm::test

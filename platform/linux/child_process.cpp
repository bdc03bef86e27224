/*
 * Starts a child with posix_spawn and follows it through a handle until its end is known. spawn()
 * prepares signals, descriptors, arguments and environment, then wraps the pid, a pidfd and the
 * optional output pipe in a ChildProcess. status(), wait(), exitCode() and the destructor all
 * learn of the end through tryReap(), which must run with mutex_ held and remembers the result. A
 * child still running when its handle is destroyed passes to ChildReaper together with the end
 * handler.
 */
#include "platform/linux/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/child_reaper.h"

extern char** environ;

namespace qm {
namespace {

// Owners of the posix_spawn attribute and file-action objects.
struct SpawnAttributes {
    posix_spawnattr_t value;
    SpawnAttributes() { posix_spawnattr_init(&value); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

struct SpawnFileActions {
    posix_spawn_file_actions_t value;
    SpawnFileActions() { posix_spawn_file_actions_init(&value); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&value); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
};

// The pointers lead into texts, which must stay alive and unchanged until the spawn call has
// returned. The closing null is how exec finds the end of the list.
std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Follows the shell's convention for signals: a child killed by SIGKILL (9) gives 137.
int exitCodeOf(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

// The result is empty when the system call is not known at build time or fails; wait() then blocks
// in waitid instead.
UniqueFd openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return UniqueFd();
#endif
}

}  // namespace

ChildProcess::SpawnResult ChildProcess::spawn(const SpawnRequest& request) {
    SpawnAttributes attributes;
    // Ignored signals and the signal mask survive exec, so without these flags the child would
    // inherit them from this program: SIGPIPE goes back to its default action and no signal starts
    // blocked.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (request.newSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes.value, flags);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes.value, &defaults);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    posix_spawnattr_setsigmask(&attributes.value, &emptyMask);

    SpawnFileActions actions;
    UniqueFd outputRead;
    UniqueFd outputWrite;
    if (request.captureOutput) {
        int ends[2];
        // Close-on-exec keeps both ends out of other programs started at the same time; the dup2
        // below gives the child a copy on its standard output without that flag.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {nullptr, errno};
        outputRead.reset(ends[0]);
        // This end closes when spawn() returns. If it stayed open here, a reader of the pipe would
        // never see the end of the output.
        outputWrite.reset(ends[1]);
        posix_spawn_file_actions_adddup2(&actions.value, outputWrite.get(), STDOUT_FILENO);
    }
    // The first descriptor above those the child needs: 3 with nothing inherited, 6 when the
    // targets are 3 and 5.
    int firstToClose = STDERR_FILENO + 1;
    for (const auto& [source, target] : request.inheritedFds) {
        // glibc clears FD_CLOEXEC when source and target are the same number.
        posix_spawn_file_actions_adddup2(&actions.value, source, target);
        firstToClose = std::max(firstToClose, target + 1);
    }
    // File actions run in the order added, so this must come last; earlier it could close a source
    // before it is duplicated.
    posix_spawn_file_actions_addclosefrom_np(&actions.value, firstToClose);

    std::vector<std::string> argv;
    argv.reserve(request.arguments.size() + 1);
    // By convention the first argument is the program itself: "ls" with "-l" gives "ls", "-l" and
    // the closing null.
    argv.push_back(request.program);
    argv.insert(argv.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argvPointers = nullTerminated(argv);

    // Declared outside the condition because envp may point into them until the spawn call.
    // Without a requested environment the child gets this program's own.
    std::vector<std::string> environment;
    std::vector<char*> environmentPointers;
    char** envp = environ;
    if (request.environment) {
        environment = *request.environment;
        environmentPointers = nullTerminated(environment);
        envp = environmentPointers.data();
    }

    pid_t pid = -1;
    // posix_spawnp looks up a name without a slash in PATH, posix_spawn takes the path as given.
    // Both return the error number instead of setting errno.
    const int error = request.searchPath ? ::posix_spawnp(&pid, request.program.c_str(), &actions.value,
                                                          &attributes.value, argvPointers.data(), envp)
                                         : ::posix_spawn(&pid, request.program.c_str(), &actions.value,
                                                         &attributes.value, argvPointers.data(), envp);
    if (error != 0)
        return {nullptr, error};
    // The pid cannot be reaped by anyone before this handle exists, so the pidfd names this child.
    return {std::make_unique<ChildProcess>(Token{}, pid, openPidfd(pid), std::move(outputRead)), 0};
}

ChildProcess::ChildProcess(Token, pid_t pid, UniqueFd pidfd, UniqueFd output)
    : pid_(pid), pidfd_(std::move(pidfd)), output_(std::move(output)) {}

ChildProcess::~ChildProcess() {
    std::function<void(std::optional<int>)> ended;
    std::optional<int> code;
    {
        std::lock_guard lock(mutex_);
        // Taken out of the handle first, so that it goes either to the reaper or to the call
        // below, not to both.
        ended = std::move(endHandler_);
        if (!tryReap()) {
            ChildReaper::EndHandler handler;
            if (ended)
                handler = [ended](int waitStatus) { ended(exitCodeOf(waitStatus)); };
            // The reaper now has to collect the child, which would otherwise stay a zombie. It
            // reports a raw wait status, hence the conversion in the handler above.
            ChildReaper::instance().adopt(pid_, std::move(pidfd_), std::move(handler));
            return;
        }
        code = exitCode_;
    }
    // Called after the lock is released, so the handler does not run under mutex_. The code is
    // empty when the child was reaped elsewhere.
    if (ended) {
        try {
            ended(code);
        } catch (...) {
            // A destructor passes nothing on.
        }
    }
}

// Replaces any earlier handler and does not call it, even when the child has already ended; the
// destructor passes it on or runs it.
void ChildProcess::setEndHandler(std::function<void(std::optional<int>)> ended) {
    std::lock_guard lock(mutex_);
    endHandler_ = std::move(ended);
}

bool ChildProcess::tryReap() {
    // Once collected, the pid may be given to another process, so it must not be waited for again.
    if (ended_)
        return true;
    int waitStatus = 0;
    pid_t result;
    do {
        // WNOHANG returns 0 while the child runs, which leaves ended_ false; the call does not
        // block with the mutex held.
        result = ::waitpid(pid_, &waitStatus, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid_) {
        exitCode_ = exitCodeOf(waitStatus);
        ended_ = true;
    } else if (result < 0) {
        // ECHILD: reaped elsewhere (SIGCHLD ignored); the end is known, its code is not.
        ended_ = true;
    }
    return ended_;
}

ProcessStatus ChildProcess::status() {
    std::lock_guard lock(mutex_);
    return tryReap() ? ProcessStatus::Exited : ProcessStatus::Running;
}

ProcessStatus ChildProcess::wait() {
    // Each round tries to collect under the lock, then sleeps without it, so other threads can use
    // the handle meanwhile. Waking up proves nothing by itself: an interrupted sleep just leads to
    // another round.
    for (;;) {
        int pidfd = -1;
        {
            std::lock_guard lock(mutex_);
            if (tryReap())
                return ProcessStatus::Exited;
            pidfd = pidfd_.get();
        }
        // Wait for the end without collecting it, so that status() on another thread stays valid;
        // the pidfd stays open while this handle lives (only tryReap closes it, after the end).
        if (pidfd >= 0) {
            // A pidfd becomes readable when its process ends; the timeout of -1 means no limit.
            pollfd fd{pidfd, POLLIN, 0};
            ::poll(&fd, 1, -1);
        } else {
            // WNOWAIT leaves the child to be collected by tryReap(), which needs its status for
            // the exit code.
            siginfo_t info{};
            ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
        }
    }
}

std::optional<int> ChildProcess::exitCode() {
    std::lock_guard lock(mutex_);
    // Collects an end nobody has asked about yet. The result is empty while the child runs and
    // also when its status was lost to another reaper.
    tryReap();
    return exitCode_;
}

// Hands the read end of the pipe to the caller, who then closes it; it is empty when the output
// was not captured.
UniqueFd ChildProcess::takeOutput() {
    std::lock_guard lock(mutex_);
    return std::move(output_);
}

}  // namespace qm

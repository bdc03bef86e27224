// ChildProcess: a program this process started with posix_spawn and an argument vector (never a
// shell). It is asked for its state without blocking, or waited for; when the handle goes while the
// child still runs, the ChildReaper takes the pid, so no zombie stays behind and nothing is stopped.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/launched_program.h"
#include "platform/linux/posix/unique_fd.h"

namespace qm {

struct SpawnRequest {
    // The program: a path, or with searchPath a bare name looked up in PATH.
    std::string program;
    // The arguments after argv[0] (argv[0] is the program).
    std::vector<std::string> arguments;
    bool searchPath = false;
    // Start the child in a session of its own, detached from this process's terminal and group.
    bool newSession = false;
    // The child's whole environment ("NAME=value" entries); none: this process's environment.
    std::optional<std::vector<std::string>> environment;
    // Connect the child's standard output to a pipe that ChildProcess::takeOutput hands out.
    bool captureOutput = false;
    // Descriptors of this process that the child gets as the given numbers (source, target). Every
    // other descriptor above 2 is closed in the child.
    std::vector<std::pair<int, int>> inheritedFds;
};

class ChildProcess final : public LaunchedProgram {
  public:
    struct SpawnResult {
        std::unique_ptr<ChildProcess> child;  // null when the spawn failed
        int error = 0;                        // the errno value of the failure
    };

    // Starts the program. Signals that this process ignores (SIGPIPE) are reset to their default in
    // the child and its signal mask is cleared.
    static SpawnResult spawn(const SpawnRequest& request);

  private:
    // Only spawn() can name it, so only spawn() makes a ChildProcess.
    struct Token {
        explicit Token() = default;
    };

  public:
    ChildProcess(Token, pid_t pid, UniqueFd pidfd, UniqueFd output);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() override;

    pid_t pid() const noexcept { return pid_; }

    ProcessStatus status() override;
    ProcessStatus wait() override;
    std::optional<int> exitCode() override;
    std::wstring errorText() override { return {}; }

    // The read end of the child's standard output (captureOutput); empty after the first call.
    UniqueFd takeOutput();

    // For a child that is not waited for: once it has ended and this handle has gone, `ended` gets
    // its exit code (128 + the signal for a signal), or nothing when the end was collected elsewhere.
    // It runs on the thread that drops the handle when the child had ended by then, else on the
    // ChildReaper's thread.
    void setEndHandler(std::function<void(std::optional<int> exitCode)> ended);

  private:
    // Under the lock: collects the end without blocking; true once it is known.
    bool tryReap();

    const pid_t pid_;
    std::mutex mutex_;
    UniqueFd pidfd_;  // kept until the handle goes: wait() polls it without the lock
    UniqueFd output_;
    bool ended_ = false;
    std::optional<int> exitCode_;
    std::function<void(std::optional<int>)> endHandler_;
};

}  // namespace qm

// ChildProcess: another program a test runs beside itself (an X server, a window manager, a command),
// with the environment the test gives it and its output in a file. It dies with the test program
// however that ends, and is killed and reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

class ChildProcess {
  public:
    // Starts `words[0]`, looked up in PATH, with the given arguments. `environment` entries
    // ("NAME=value") replace or add to the test's own. Its standard output and error go to
    // `outputFile` (appended; /dev/null when empty). When `reportFd` is given, the write end of that
    // pipe becomes the child's descriptor 3. Throws std::runtime_error when it cannot be started.
    ChildProcess(std::vector<std::string> const& words, std::vector<std::string> const& environment,
                 std::string const& outputFile = {}, int reportFd = -1);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    pid_t pid() const { return pid_; }
    // True while it has not ended (reaps it when it has).
    bool running();
    // Sends the signal and reaps it; returns what wait() returns.
    int kill(int signal);
    // Waits for it to end; nothing when it still runs after the safety-net timeout. Its exit status,
    // or 128 + the signal that ended it.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The program's path as execvp would find it; empty when it is not in PATH.
std::string findProgram(std::string const& name);

}  // namespace qm::test

// LaterInstance: starts the bundle's real installer executable, beside the journey's own program,
// as a person starting the installer a second time would, and waits for it to end. It inherits the
// journey's environment: the sandbox root, the home folder and the display.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace qm::test {

struct LaterInstanceRun {
    int exitCode = -1;
    std::chrono::steady_clock::duration took{};
};

inline boost::filesystem::path installerExecutable() {
    return boost::filesystem::read_symlink("/proc/self/exe").parent_path() / "Quillmarsh Installer";
}

// Driver thread: runs the installer with the arguments and returns how it ended and how long it ran.
inline LaterInstanceRun runLaterInstance(const std::vector<std::string>& arguments) {
    const std::string program = installerExecutable().string();
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for " + program);
    }
    LaterInstanceRun run;
    run.took = std::chrono::steady_clock::now() - started;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace qm::test

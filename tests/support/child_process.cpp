/*
 * Starts a program with fork and execve and follows it until it is reaped. The constructor
 * resolves the path, merges the environment and builds the argument arrays before forking; the
 * child then only sets up its signal, group and descriptors and execs. running(), kill() and
 * wait() share one stored status: whichever reaps the process fills it, and later calls answer
 * from it instead of touching the pid again.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qm::test {

namespace {

int statusOf(int raw) {
    // A program ended by SIGKILL (9) gives 137, so a signal can be told from a small exit status.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

}  // namespace

std::string findProgram(std::string const& name) {
    char const* path = std::getenv("PATH");
    std::string const folders = path ? path : "/usr/bin:/bin";
    // `<=` lets an empty last entry count: with "/bin:" the second round starts at 5, the size,
    // and tries the current folder.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string const folder = folders.substr(start, end - start);
        std::string const candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

ChildProcess::ChildProcess(std::vector<std::string> const& words, std::vector<std::string> const& environment,
                           std::string const& outputFile, int reportFd) {
    if (words.empty())
        throw std::runtime_error("ChildProcess: no program");
    // Everything the child needs is made before fork: the test runs threads, so after fork only
    // async-signal-safe calls run.
    std::string const program = findProgram(words[0]);
    if (program.empty())
        throw std::runtime_error("Cannot start " + words[0] + ": not found in PATH");
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string const text = *entry;
        // Keyed by name, so an `environment` entry merged later replaces the inherited one: "A=2"
        // overwrites "A=1" under "A".
        merged[text.substr(0, text.find('='))] = text;
    }
    for (auto const& entry : environment)
        merged[entry.substr(0, entry.find('='))] = entry;
    std::vector<std::string> envText;
    for (auto& [name, entry] : merged)
        envText.push_back(entry);
    std::vector<std::string> argText = words;
    std::vector<char*> argv;
    for (auto& word : argText)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The pointers reach into envText, so it must not grow or change from here to execve.
    std::vector<char*> envp;
    for (auto& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string const output = outputFile.empty() ? std::string("/dev/null") : outputFile;

    // Read before fork so that the child can tell whether its parent had already gone when prctl
    // took effect; no death signal would come then.
    pid_t const parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("Cannot start " + words[0] + ": " + std::strerror(errno));
    if (pid_ == 0) {
        // Gone with the test program, whatever ends it; in a group of its own, so that a signal meant
        // for the test's terminal does not reach it first.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
        ::setpgid(0, 0);
        int const out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        int const in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
            ::_exit(127);
        // Has to follow the dup2 calls above: `out` or `in` may itself be number 3 and would be
        // overwritten here.
        if (reportFd >= 0) {
            // dup2 onto itself would keep close-on-exec, so that case clears it instead.
            int const reported = reportFd == 3 ? ::fcntl(3, F_SETFD, 0) : ::dup2(reportFd, 3);
            if (reported < 0)
                ::_exit(127);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), status_(other.status_) {
    // The destructor skips a pid of -1, so only the new owner kills and reaps the program.
    other.pid_ = -1;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_)
        kill(SIGKILL);
}

bool ChildProcess::running() {
    if (status_)
        return false;
    int raw = 0;
    pid_t const got = ::waitpid(pid_, &raw, WNOHANG);
    if (got == pid_) {
        status_ = statusOf(raw);
        return false;
    }
    return true;
}

int ChildProcess::kill(int signal) {
    if (status_)
        return *status_;
    ::kill(pid_, signal);
    int raw = 0;
    // Blocks until the program ends, so a signal that it ignores keeps the caller here.
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = statusOf(raw);
    return *status_;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    // The program is checked before the deadline, so even a zero timeout reports one that has
    // already ended.
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status_;
}

}  // namespace qm::test

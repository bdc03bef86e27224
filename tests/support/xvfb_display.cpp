#include "tests/support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/linux/posix/unique_fd.h"

extern char** environ;

namespace qm::test {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);

// Reads the display number line that Xvfb writes once it accepts clients.
std::string readDisplayNumber(int fd) {
    std::string text;
    auto const deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (text.find('\n') == std::string::npos) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("Xvfb reported no display in time");
        pollfd p{fd, POLLIN, 0};
        int const ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            throw std::runtime_error("Xvfb reported no display in time");
        char buffer[32];
        ssize_t const got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error("Xvfb ended before it reported a display");
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > 16)
            throw std::runtime_error("Xvfb reported no display number");
    }
    text.erase(text.find('\n'));
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("Xvfb reported no display number");
    }
    return text;
}

// The program's path as execvp would find it, looked up before fork.
std::string findInPath(std::string const& name) {
    char const* path = std::getenv("PATH");
    std::string const folders = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        std::string const candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace

XvfbDisplay::XvfbDisplay(int width, int height) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);

    // Everything the child needs is made before fork: after it only async-signal-safe calls run.
    std::string const program = findInPath("Xvfb");
    if (program.empty())
        throw std::runtime_error("Cannot start Xvfb: not found in PATH");
    std::string const screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> words = {"Xvfb", "-displayfd", "3",   "-screen", "0",
                                      screen, "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t const parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error(std::string("Cannot start Xvfb: ") + std::strerror(errno));
    if (pid_ == 0) {
        // The server dies with the test program however that ends (a crash, an abort, SIGKILL):
        // a test that fails must not leave its X server behind. The signal follows the thread
        // that forked, which is the test's own thread.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
        int const devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull < 0 || ::dup2(devNull, 1) < 0 || ::dup2(devNull, 2) < 0)
            ::_exit(127);
        // dup2 onto itself would keep close-on-exec, so that case clears it instead.
        int const reported = writeEnd.get() == 3 ? ::fcntl(3, F_SETFD, 0) : ::dup2(writeEnd.get(), 3);
        if (reported < 0)
            ::_exit(127);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    writeEnd.reset();
    try {
        // Appended: `":" + std::string` inserts at the front, which g++ 12 at -O3 reports as an
        // overlapping copy (-Wrestrict) that cannot happen.
        name_ = std::string(":").append(readDisplayNumber(readEnd.get()));
    } catch (...) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw;
    }
}

XvfbDisplay::~XvfbDisplay() {
    ::kill(pid_, SIGTERM);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace qm::test

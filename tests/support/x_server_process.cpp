/*
 * Starts an X server and learns from it which display it took. A pipe's write end goes to the
 * child, which writes its display number there; the parent reads that line, checks it and returns
 * the process together with the display name. Reading the line is also the wait for the server to
 * be ready, so a caller can connect as soon as it has the result.
 */
#include "tests/support/x_server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "platform/linux/posix/unique_fd.h"

namespace qm::test {

namespace {

// Limits the whole wait for the number, not each read: the time left is worked out anew on every
// round.
constexpr auto kStartLimit = std::chrono::seconds(30);

// Reads the display number line that the server writes once it accepts clients.
std::string readDisplayNumber(int fd) {
    std::string text;
    auto const deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (text.find('\n') == std::string::npos) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("the X server reported no display in time");
        pollfd p{fd, POLLIN, 0};
        int const ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            throw std::runtime_error("the X server reported no display in time");
        char buffer[32];
        ssize_t const got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error("the X server ended before it reported a display");
        text.append(buffer, static_cast<std::size_t>(got));
        // Bounds the text when no newline comes; a display number with its newline is far shorter.
        if (text.size() > 16)
            throw std::runtime_error("the X server reported no display number");
    }
    // "99" and a newline become "99", and later ":99". A lone newline leaves an empty text, which
    // is refused below.
    text.erase(text.find('\n'));
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("the X server reported no display number");
    }
    return text;
}

}  // namespace

XServerProcess startXServer(std::vector<std::string> const& words,
                            std::vector<std::string> const& environment) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    ChildProcess process(words, environment, {}, writeEnd.get());
    // The parent must drop its own write end: while it is open, a server that dies would not bring
    // end of file, and the read would wait out the whole time limit.
    writeEnd.reset();
    // Appended: `":" + std::string` inserts at the front, which g++ 12 at -O3 reports as an
    // overlapping copy (-Wrestrict) that cannot happen.
    std::string name = std::string(":").append(readDisplayNumber(readEnd.get()));
    return XServerProcess{std::move(process), std::move(name)};
}

}  // namespace qm::test

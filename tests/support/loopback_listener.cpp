/*
 * Opens a listening socket on a port the kernel picks and makes each wait on it interruptible.
 * accept() and the server's connection threads all wait in waitFor(), which polls the wanted
 * descriptor together with the stop event. One stop() therefore wakes them all.
 */
#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace qm::test {

LoopbackListener::LoopbackListener(int backlog) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (!socket_) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    // The port stays zero, which asks the kernel for a free one; getsockname then writes the
    // chosen port back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_.get(), backlog) != 0 ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::system_error(errno, std::generic_category(), "listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

UniqueFd LoopbackListener::accept() const {
    while (waitFor(socket_.get(), POLLIN)) {
        UniqueFd connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        // A failed accept, for instance when the client has already gone, leads back to waiting.
        if (connection) {
            return connection;
        }
    }
    return {};
}

bool LoopbackListener::waitFor(int fd, short events) const {
    pollfd fds[2] = {{fd, events, 0}, {stop_.fd(), POLLIN, 0}};
    while (true) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Checked first, so a stop wins over a descriptor that is ready too. The event is not read
        // here, so it stays set for other waits.
        if (fds[1].revents != 0) {
            return false;
        }
        // Errors and hang-ups count as ready as well; the caller's next read or write reports
        // them.
        if (fds[0].revents != 0) {
            return true;
        }
    }
}

}  // namespace qm::test

#include "tests/support/cutting_tcp_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace qm::test {

namespace {

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Writes everything unless the stop descriptor becomes readable or the peer is gone.
bool sendAll(int fd, const char* data, std::size_t count, int stopFd) {
    while (count > 0) {
        const ssize_t sent = ::send(fd, data, count, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN) {
                return false;
            }
            pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                return false;
            }
            if (fds[1].revents != 0) {
                return false;
            }
            continue;
        }
        data += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

struct CuttingTcpProxy::Relay {
    int client = -1;
    int upstream = -1;
    std::optional<std::size_t> cutAfter;
    std::string request;  // guarded by the proxy's mutex
    std::thread thread;

    ~Relay() {
        if (client >= 0) {
            ::close(client);
        }
        if (upstream >= 0) {
            ::close(upstream);
        }
    }
};

CuttingTcpProxy::CuttingTcpProxy(std::uint16_t upstreamPort) : upstreamPort_(upstreamPort) {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        throwErrno("eventfd");
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        ::close(stopFd_);
        throwErrno("socket");
    }
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int saved = errno;
        ::close(listenFd_);
        ::close(stopFd_);
        throw std::system_error(saved, std::generic_category(), "listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

CuttingTcpProxy::~CuttingTcpProxy() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    acceptThread_.join();
    std::vector<std::unique_ptr<Relay>> relays;
    {
        std::lock_guard lock(mutex_);
        relays.swap(relays_);
    }
    for (auto& relay : relays) {
        relay->thread.join();
    }
    relays.clear();
    ::close(listenFd_);
    ::close(stopFd_);
}

std::string CuttingTcpProxy::url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

void CuttingTcpProxy::cutNextAfter(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    cuts_.push_back(bytes);
}

std::vector<std::string> CuttingTcpProxy::requests() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& relay : relays_) {
        texts.push_back(relay->request);
    }
    return texts;
}

void CuttingTcpProxy::acceptLoop() {
    while (true) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        auto relay = std::make_unique<Relay>();
        relay->client = client;
        relay->upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(upstreamPort_);
        if (relay->upstream < 0 ||
            ::connect(relay->upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            continue;  // the relay's destructor closes what was opened
        }
        std::lock_guard lock(mutex_);
        if (!cuts_.empty()) {
            relay->cutAfter = cuts_.front();
            cuts_.pop_front();
        }
        Relay& started = *relay;
        relays_.push_back(std::move(relay));
        started.thread = std::thread([this, &started] { this->relay(started); });
    }
}

void CuttingTcpProxy::relay(Relay& relay) {
    std::size_t answered = 0;
    const std::size_t limit = relay.cutAfter.value_or(std::numeric_limits<std::size_t>::max());
    char buffer[16384];
    while (true) {
        pollfd fds[3] = {{relay.client, POLLIN, 0}, {relay.upstream, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[2].revents != 0) {
            break;
        }
        if (fds[0].revents != 0) {
            const ssize_t got = ::recv(relay.client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            {
                std::lock_guard lock(mutex_);
                relay.request.append(buffer, static_cast<std::size_t>(got));
            }
            if (!sendAll(relay.upstream, buffer, static_cast<std::size_t>(got), stopFd_)) {
                break;
            }
        }
        if (fds[1].revents != 0) {
            const std::size_t room = limit - answered;
            const ssize_t got = ::recv(relay.upstream, buffer, std::min(sizeof buffer, room), 0);
            if (got <= 0) {
                break;
            }
            if (!sendAll(relay.client, buffer, static_cast<std::size_t>(got), stopFd_)) {
                break;
            }
            answered += static_cast<std::size_t>(got);
            if (answered >= limit) {
                break;
            }
        }
    }
    // Both ends see the connection end; the descriptors are closed with the relay.
    ::shutdown(relay.client, SHUT_RDWR);
    ::shutdown(relay.upstream, SHUT_RDWR);
}

}  // namespace qm::test

/*
 * Relays TCP connections to a local server, one thread per connection, and can end a connection
 * after a set number of answer bytes. The accept thread pairs a client with an upstream
 * connection, gives it the oldest queued cut and starts its relay thread. One mutex guards the cut
 * queue, the relay list and the recorded requests. Stopping the listener ends the accept loop and
 * the relays alike, so destruction starts there and joins the threads afterwards.
 */
#include "tests/support/cutting_tcp_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>

namespace qm::test {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Writes everything unless the proxy stops or the peer is gone.
bool sendAll(int fd, const char* data, std::size_t count, const LoopbackListener& listener) {
    while (count > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole test program.
        const ssize_t sent = ::send(fd, data, count, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN || !listener.waitFor(fd, POLLOUT)) {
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

// Held by unique_ptr so that its address stays the same while relays_ grows; the relay thread
// keeps a reference to it.
struct CuttingTcpProxy::Relay {
    UniqueFd client;
    UniqueFd upstream;
    std::optional<std::size_t> cutAfter;
    std::string request;  // guarded by the proxy's mutex
    std::thread thread;
};

CuttingTcpProxy::CuttingTcpProxy(std::uint16_t upstreamPort) : upstreamPort_(upstreamPort) {
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

CuttingTcpProxy::~CuttingTcpProxy() {
    listener_.stop();
    acceptThread_.join();
    // With the accept thread joined, no relay can be added. The list is taken out under the lock
    // but joined without it, because a relay thread needs the mutex to record its request and
    // could otherwise never finish.
    std::vector<std::unique_ptr<Relay>> relays;
    {
        std::lock_guard lock(mutex_);
        relays.swap(relays_);
    }
    for (auto& relay : relays) {
        relay->thread.join();
    }
    relays.clear();
}

std::string CuttingTcpProxy::url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port()) + std::string(pathAndQuery);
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
    while (UniqueFd client = listener_.accept()) {
        auto relay = std::make_unique<Relay>();
        relay->client = std::move(client);
        relay->upstream.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const sockaddr_in address = loopback(upstreamPort_);
        // A connection that fails here uses up no queued cut and does not appear in requests().
        if (!relay->upstream || ::connect(relay->upstream.get(), reinterpret_cast<const sockaddr*>(&address),
                                          sizeof address) != 0) {
            continue;  // the relay closes what was opened
        }
        std::lock_guard lock(mutex_);
        if (!cuts_.empty()) {
            relay->cutAfter = cuts_.front();
            cuts_.pop_front();
        }
        // Taken before the move below leaves `relay` empty.
        Relay& started = *relay;
        relays_.push_back(std::move(relay));
        started.thread = std::thread([this, &started] { this->relay(started); });
    }
}

void CuttingTcpProxy::relay(Relay& relay) {
    std::size_t answered = 0;
    // Without a cut the limit is the largest size_t, so the same arithmetic serves both cases.
    const std::size_t limit = relay.cutAfter.value_or(std::numeric_limits<std::size_t>::max());
    char buffer[16384];
    while (true) {
        pollfd fds[3] = {{relay.client.get(), POLLIN, 0},
                         {relay.upstream.get(), POLLIN, 0},
                         {listener_.stopFd(), POLLIN, 0}};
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
            const ssize_t got = ::recv(relay.client.get(), buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            {
                // Recorded before it is passed on, so a request the server has answered can
                // already be seen in requests().
                std::lock_guard lock(mutex_);
                relay.request.append(buffer, static_cast<std::size_t>(got));
            }
            if (!sendAll(relay.upstream.get(), buffer, static_cast<std::size_t>(got), listener_)) {
                break;
            }
        }
        if (fds[1].revents != 0) {
            // Reading no more than `room` makes the cut exact: with a limit of 100000 and full
            // reads, six of 16384 pass 98304 bytes and the seventh asks for 1696.
            const std::size_t room = limit - answered;
            const ssize_t got = ::recv(relay.upstream.get(), buffer, std::min(sizeof buffer, room), 0);
            if (got <= 0) {
                break;
            }
            if (!sendAll(relay.client.get(), buffer, static_cast<std::size_t>(got), listener_)) {
                break;
            }
            answered += static_cast<std::size_t>(got);
            if (answered >= limit) {
                break;
            }
        }
    }
    // Both ends see the connection end; the descriptors are closed with the relay.
    ::shutdown(relay.client.get(), SHUT_RDWR);
    ::shutdown(relay.upstream.get(), SHUT_RDWR);
}

}  // namespace qm::test

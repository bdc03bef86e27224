// CuttingTcpProxy: a TCP relay on 127.0.0.1 in front of another local server (for example the real
// static server) that can break a connection on purpose: the next connection is closed once a given
// number of bytes has gone back to the client. So a test can cut a real server's answer in the middle
// of its body and watch the client resume. The bytes each client sent are recorded.
//
//     CuttingTcpProxy proxy(server.port());
//     proxy.cutNextAfter(100000);
//     ... fetch proxy.url("/big.bin") ...
//     EXPECT_NE(proxy.requests()[1].find("Range: bytes="), std::string::npos);
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"

namespace qm::test {

class CuttingTcpProxy {
  public:
    // Listens on a free port of 127.0.0.1 and relays every connection to 127.0.0.1:upstreamPort.
    explicit CuttingTcpProxy(std::uint16_t upstreamPort);
    // Closes the listener and every relayed connection and joins all threads.
    ~CuttingTcpProxy();
    CuttingTcpProxy(const CuttingTcpProxy&) = delete;
    CuttingTcpProxy& operator=(const CuttingTcpProxy&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    // "http://127.0.0.1:<port>" followed by `pathAndQuery`.
    std::string url(std::string_view pathAndQuery) const;

    // The next connection not yet accepted is closed (both sides) once this many bytes of the server's
    // answer, head included, have been passed to the client. Calls queue up, one per connection.
    void cutNextAfter(std::size_t bytes);

    // What each client sent, one text per connection, in the order the connections were accepted.
    std::vector<std::string> requests() const;

  private:
    struct Relay;

    void acceptLoop();
    void relay(Relay& relay);

    std::uint16_t upstreamPort_;
    LoopbackListener listener_{16};

    mutable std::mutex mutex_;
    std::deque<std::size_t> cuts_;
    std::vector<std::unique_ptr<Relay>> relays_;
    std::thread acceptThread_;
};

}  // namespace qm::test

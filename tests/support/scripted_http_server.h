// An HTTP/1.1 server on 127.0.0.1 for tests, run on its own threads inside the test process. Each path
// has a queue of scripted answers, and an answer can break the exchange on purpose (close before or after
// the head, close or stall after some body bytes, send more than Content-Length, drip the body slowly), so
// tests can drive a client through every failure it must survive. Every request line and header field is
// recorded, so a test can check exactly what the client sent.
//
//     ScriptedHttpServer server;
//     server.enqueue("/file", ScriptedAnswer::ok(body).closeAfter(1000));
//     server.enqueue("/file", ScriptedAnswer::partial(body, 1000));
//     ... fetch server.url("/file") ...
//     EXPECT_EQ(server.requests("/file")[1].header("Range"), "bytes=1000-");
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/loopback_listener.h"

namespace qm::test {

// One answer to one request. The default is "200 OK" with an empty body and a Content-Length field.
struct ScriptedAnswer {
    // What happens once `bodyLimit` body bytes have been sent.
    enum class AfterLimit { Close, Stall };

    int status = 200;
    // Header fields in the order they are sent. "Content-Length" is added unless one is given here, the
    // body is chunked, `sendContentLength` is false, or the status never has a body (1xx, 204, 304).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool sendContentLength = true;
    bool chunked = false;  // send the body with chunked transfer coding (one chunk per piece)

    // Faults.
    std::chrono::milliseconds headDelay{0};  // read the request, then wait this long before answering
    bool closeBeforeHead = false;            // read the request, then close without answering
    bool stallBeforeHead = false;            // read the request, then never answer (until the client leaves)
    std::optional<std::size_t> bodyLimit;    // send only this many body bytes, then `afterLimit`
    AfterLimit afterLimit = AfterLimit::Close;
    std::string extraBytes;     // sent right after the body, beyond what Content-Length announced
    std::size_t dripBytes = 0;  // when > 0, the body goes out in pieces of this size...
    std::chrono::milliseconds dripDelay{0};  // ...with this pause before each piece
    bool endless = false;  // after the body, send it again and again until the client leaves (unchunked)

    static ScriptedAnswer ok(std::string body);
    static ScriptedAnswer withStatus(int status, std::string body = {});
    // A redirect with the given status (301, 302, 303, 307, 308) to `location` (absolute or a path).
    static ScriptedAnswer redirect(int status, std::string location);
    // A 206 answer with the bytes of `full` from `first` to its end and a matching
    // "Content-Range: bytes first-(size-1)/size".
    static ScriptedAnswer partial(std::string_view full, std::size_t first);
    // A 200 answer without a length whose body repeats `piece` for as long as the client reads.
    static ScriptedAnswer endlessBody(std::string piece);

    ScriptedAnswer& header(std::string name, std::string value);
    ScriptedAnswer& closeAfterHead();
    ScriptedAnswer& closeAfter(std::size_t bodyBytes);
    ScriptedAnswer& stallAfter(std::size_t bodyBytes);
    ScriptedAnswer& drip(std::size_t pieceBytes, std::chrono::milliseconds delay);
    ScriptedAnswer& delay(std::chrono::milliseconds beforeHead);
};

// What the server received in one request.
struct RecordedRequest {
    std::string method;
    std::string target;  // as sent, query included
    std::string path;    // target without its query
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;

    // The value of the first field of that name (letter case ignored), or nothing when absent.
    std::optional<std::string> header(std::string_view name) const;
};

class ScriptedHttpServer {
  public:
    // Starts listening on 127.0.0.1 on a free port; throws std::runtime_error when it cannot.
    ScriptedHttpServer();
    // Closes the listener and every open connection (stalled ones included) and joins all threads.
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    // "http://127.0.0.1:<port>" followed by `pathAndQuery` (which starts with "/").
    std::string url(std::string_view pathAndQuery) const;
    // The same URL with user information put before the host: "http://<userInfo>@127.0.0.1:<port>...".
    std::string urlWithUserInfo(std::string_view userInfo, std::string_view pathAndQuery) const;

    // Appends answers to the queue of `path` (matched without the query). Each request takes the first.
    void enqueue(const std::string& path, ScriptedAnswer answer);
    void enqueue(const std::string& path, std::vector<ScriptedAnswer> answers);
    // The answer for `path` once its queue is empty (without one: 404 with the body "not scripted").
    void setFallback(const std::string& path, ScriptedAnswer answer);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(std::string_view path) const;
    std::size_t requestCount() const;
    std::size_t requestCount(std::string_view path) const;

  private:
    struct Connection;

    void acceptLoop();
    void serve(Connection& connection);
    ScriptedAnswer takeAnswer(const RecordedRequest& request);

    LoopbackListener listener_{64};

    mutable std::mutex mutex_;
    std::map<std::string, std::deque<ScriptedAnswer>, std::less<>> queues_;
    std::map<std::string, ScriptedAnswer, std::less<>> fallbacks_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::unique_ptr<Connection>> connections_;

    std::thread acceptThread_;
};

}  // namespace qm::test

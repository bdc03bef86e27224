/*
 * Answers HTTP requests from per-path scripts, with one thread accepting and another for each
 * connection. The accept loop hands a socket to serve, which parses a request, has takeAnswer
 * record it and pick the answer, writes head and body, then closes or reads the next request.
 * Scripts, recorded requests and the connection list are shared under mutex_. Socket work happens
 * without that lock, so a stalled answer does not hold up other connections. Sends, receives and
 * pauses also end when the listener stops, which lets the destructor join threads that were
 * waiting.
 */
#include "tests/support/scripted_http_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace qm::test {

namespace {

namespace http = boost::beast::http;

// The four-iterator std::equal also compares lengths, so a mere prefix does not match. The casts
// are needed because std::tolower is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Scripted";
    }
}

// When false, serve sends no body bytes and adds no Content-Length, even if the script holds a
// body.
bool statusHasBody(int status) {
    return status >= 200 && status != 204 && status != 304;
}

}  // namespace

// One accepted socket and the thread that serves it.
struct ScriptedHttpServer::Connection {
    UniqueFd fd;
    const LoopbackListener* listener = nullptr;
    // Assigned by the accept thread after the connection is already in the list, and joined only
    // by the server's destructor.
    std::thread thread;

    // Waits until the socket is ready for `events`; false once the server stops.
    bool waitFor(short events) const { return listener->waitFor(fd.get(), events); }

    // Pauses for `delay` unless the server stops first; false once it stops.
    bool pause(std::chrono::milliseconds delay) const {
        // Polls just the stop descriptor, with the delay as the timeout: 0 means the whole time
        // passed. Any other result, an error included, gives false.
        pollfd stop{listener->stopFd(), POLLIN, 0};
        return ::poll(&stop, 1, static_cast<int>(delay.count())) == 0;
    }

    bool sendAll(std::string_view bytes) const {
        while (!bytes.empty()) {
            if (!waitFor(POLLOUT)) {
                return false;
            }
            // MSG_NOSIGNAL makes a vanished client an error here instead of a SIGPIPE that could
            // end the test process. MSG_DONTWAIT leaves the blocking to waitFor, which also sees
            // the stop.
            const ssize_t n = ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                    continue;
                }
                return false;
            }
            // send may accept only part of the bytes, so the rest goes round the loop again.
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Appends what arrives to `into`; false when the peer closed, on error, or when the server stops.
    bool receive(std::string& into) const {
        char buffer[4096];
        while (waitFor(POLLIN)) {
            const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                into.append(buffer, static_cast<std::size_t>(n));
                return true;
            }
            // A result of 0 is the peer's orderly close, and errno has a meaning only for negative
            // results. The three tolerated errors just wait again.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                return false;
            }
        }
        return false;
    }

    // Holds the connection open without answering until the client leaves or the server stops.
    void stall() const {
        // Reading is how the client's departure is noticed. The bytes are dropped each time so the
        // string does not grow.
        std::string ignored;
        while (receive(ignored)) {
            ignored.clear();
        }
    }
};

ScriptedAnswer ScriptedAnswer::ok(std::string body) {
    ScriptedAnswer answer;
    answer.body = std::move(body);
    return answer;
}

ScriptedAnswer ScriptedAnswer::withStatus(int status, std::string body) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

ScriptedAnswer ScriptedAnswer::redirect(int status, std::string location) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.headers.emplace_back("Location", std::move(location));
    return answer;
}

// With a `full` of 1500 bytes and `first` 1000, the body is the last 500 bytes and the field reads
// "bytes 1000-1499/1500". The std::min keeps substr from throwing when `first` lies past the end.
ScriptedAnswer ScriptedAnswer::partial(std::string_view full, std::size_t first) {
    ScriptedAnswer answer;
    answer.status = 206;
    answer.body = std::string(full.substr(std::min(first, full.size())));
    answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                     std::to_string(full.size() - 1) + "/" +
                                                     std::to_string(full.size()));
    return answer;
}

// With no length announced, the end of the connection is the only end of this body. An empty piece
// is not repeated: serve sends the head and closes.
ScriptedAnswer ScriptedAnswer::endlessBody(std::string piece) {
    ScriptedAnswer answer = ok(std::move(piece));
    answer.sendContentLength = false;
    answer.endless = true;
    return answer;
}

ScriptedAnswer& ScriptedAnswer::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// A limit of 0 cuts only a body that has bytes. With an empty body nothing is cut, and the
// connection may stay open for another request.
ScriptedAnswer& ScriptedAnswer::closeAfterHead() {
    return closeAfter(0);
}

// Shares its two fields with stallAfter, so the later call wins. A limit at or above the body size
// has no effect.
ScriptedAnswer& ScriptedAnswer::closeAfter(std::size_t bodyBytes) {
    bodyLimit = bodyBytes;
    afterLimit = AfterLimit::Close;
    return *this;
}

ScriptedAnswer& ScriptedAnswer::stallAfter(std::size_t bodyBytes) {
    bodyLimit = bodyBytes;
    afterLimit = AfterLimit::Stall;
    return *this;
}

ScriptedAnswer& ScriptedAnswer::delay(std::chrono::milliseconds beforeHead) {
    headDelay = beforeHead;
    return *this;
}

ScriptedAnswer& ScriptedAnswer::drip(std::size_t pieceBytes, std::chrono::milliseconds delay) {
    dripBytes = pieceBytes;
    dripDelay = delay;
    return *this;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

// Started in the constructor body, when the listener, the mutex and the containers that acceptLoop
// uses already exist.
ScriptedHttpServer::ScriptedHttpServer() {
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
    // The order matters: stopping ends the accept loop and wakes the waiting connection threads.
    // Joining the accept thread first also ensures that each listed connection has had its
    // `thread` assigned before it is joined.
    listener_.stop();
    acceptThread_.join();
    // The accept thread has ended, so the list no longer grows.
    for (auto& connection : connections_) {
        connection->thread.join();
    }
    connections_.clear();
}

std::string ScriptedHttpServer::url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port()) + std::string(pathAndQuery);
}

std::string ScriptedHttpServer::urlWithUserInfo(std::string_view userInfo,
                                                std::string_view pathAndQuery) const {
    return "http://" + std::string(userInfo) + "@127.0.0.1:" + std::to_string(port()) +
           std::string(pathAndQuery);
}

void ScriptedHttpServer::enqueue(const std::string& path, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    queues_[path].push_back(std::move(answer));
}

void ScriptedHttpServer::enqueue(const std::string& path, std::vector<ScriptedAnswer> answers) {
    // One lock covers the whole batch, so no request can be answered from a half-filled queue.
    std::lock_guard lock(mutex_);
    auto& queue = queues_[path];
    for (auto& answer : answers) {
        queue.push_back(std::move(answer));
    }
}

void ScriptedHttpServer::setFallback(const std::string& path, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    fallbacks_.insert_or_assign(path, std::move(answer));
}

// Returns a copy, so a test can inspect it while connection threads go on recording.
std::vector<RecordedRequest> ScriptedHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> ScriptedHttpServer::requests(std::string_view path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> result;
    std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(result),
                 [&](const RecordedRequest& request) { return request.path == path; });
    return result;
}

std::size_t ScriptedHttpServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::size_t ScriptedHttpServer::requestCount(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                  [&](const RecordedRequest& r) { return r.path == path; }));
}

void ScriptedHttpServer::acceptLoop() {
    while (UniqueFd fd = listener_.accept()) {
        auto connection = std::make_unique<Connection>();
        connection->fd = std::move(fd);
        connection->listener = &listener_;
        // The reference stays valid when connections_ grows, because the vector moves the
        // unique_ptr and not the Connection it owns.
        Connection& ref = *connection;
        {
            std::lock_guard lock(mutex_);
            connections_.push_back(std::move(connection));
        }
        ref.thread = std::thread([this, &ref] {
            serve(ref);
            ref.fd.reset();  // the client sees the end of the exchange now, not when the server stops
        });
    }
}

ScriptedAnswer ScriptedHttpServer::takeAnswer(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    // Recorded under the same lock that picks the answer, so the order of requests_ matches the
    // order in which answers were taken. It also happens before any byte is sent, so a client that
    // has its answer will find its request here.
    requests_.push_back(request);
    if (auto queue = queues_.find(request.path); queue != queues_.end() && !queue->second.empty()) {
        ScriptedAnswer answer = std::move(queue->second.front());
        queue->second.pop_front();
        return answer;
    }
    if (auto fallback = fallbacks_.find(request.path); fallback != fallbacks_.end()) {
        // Copied, not moved out, because the fallback serves every later request for this path
        // too.
        return fallback->second;
    }
    return ScriptedAnswer::withStatus(404, "not scripted");
}

void ScriptedHttpServer::serve(Connection& connection) {
    // Lives outside the loop, so bytes of a following request that arrived early are kept for the
    // next round.
    std::string pending;  // bytes received and not yet parsed
    while (true) {
        // Read one request.
        http::request_parser<http::string_body> parser;
        // Eager parsing lets one put continue from the header into the body. Exceeding either
        // limit below gives an error that drops the connection.
        parser.eager(true);
        parser.header_limit(64 * 1024);
        parser.body_limit(16 * 1024 * 1024);
        while (!parser.is_done()) {
            boost::beast::error_code ec;
            std::size_t used = 0;
            if (!pending.empty()) {
                // put reports how many bytes it used, and only those are removed. need_more just
                // means the message is incomplete so far.
                used = parser.put(boost::asio::buffer(pending), ec);
                pending.erase(0, used);
            }
            if (ec && ec != http::error::need_more) {
                return;  // not HTTP: drop the connection
            }
            // Waits for the socket only when the parser made no progress or the buffer is used up;
            // otherwise the leftover bytes are tried first.
            if (!parser.is_done() && (used == 0 || pending.empty()) && !connection.receive(pending)) {
                return;
            }
        }
        const auto& message = parser.get();
        RecordedRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        // "/file?a=1" gives "/file". Without a "?" find returns npos, and substr keeps the whole
        // target.
        request.path = request.target.substr(0, request.target.find('?'));
        // Beast packs the version into one number: 11 becomes "HTTP/1.1".
        request.version =
            "HTTP/" + std::to_string(message.version() / 10) + "." + std::to_string(message.version() % 10);
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        request.body = message.body();
        const bool clientKeepsAlive = message.keep_alive();

        // Taken before the faults are applied, so a request that is closed or stalled without an
        // answer is still recorded and still uses up its queue entry.
        const ScriptedAnswer answer = takeAnswer(request);
        if (answer.headDelay.count() > 0 && !connection.pause(answer.headDelay)) {
            return;
        }
        if (answer.closeBeforeHead) {
            return;
        }
        if (answer.stallBeforeHead) {
            connection.stall();
            return;
        }

        // The head.
        const bool hasBody = statusHasBody(answer.status);
        // Tracks whether the head carries a Content-Length, scripted or added, which later decides
        // if the connection can be reused.
        bool lengthGiven = false;
        std::string head =
            "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonPhrase(answer.status) + "\r\n";
        for (const auto& [name, value] : answer.headers) {
            lengthGiven = lengthGiven || equalsIgnoringCase(name, "Content-Length");
            head += name + ": " + value + "\r\n";
        }
        const bool chunked = answer.chunked && hasBody;
        if (chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (hasBody && !lengthGiven && answer.sendContentLength) {
            // Announces the full body and not bodyLimit, so a cut is visible to the client: 1500
            // bytes with closeAfter(1000) announce 1500 and deliver 1000.
            head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
            lengthGiven = true;
        }
        head += "\r\n";
        if (!connection.sendAll(head)) {
            return;
        }

        // The body, in pieces, up to the limit.
        const std::string_view body = hasBody ? std::string_view(answer.body) : std::string_view();
        const std::size_t limit = std::min(body.size(), answer.bodyLimit.value_or(body.size()));
        // Without dripping, one piece covers everything up to the limit. With dripBytes 4 and a
        // limit of 10, the pieces are 4, 4 and 2 bytes. The step is at least 1.
        const std::size_t piece = answer.dripBytes > 0 ? answer.dripBytes : std::max<std::size_t>(limit, 1);
        for (std::size_t offset = 0; offset < limit; offset += piece) {
            if (answer.dripBytes > 0 && !connection.pause(answer.dripDelay)) {
                return;
            }
            const std::string_view part = body.substr(offset, std::min(piece, limit - offset));
            std::string bytes;
            if (chunked) {
                char size[32];
                // Chunk sizes are written in hexadecimal: 26 bytes give "1a".
                std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                bytes = size + std::string(part) + "\r\n";
            } else {
                bytes = std::string(part);
            }
            if (!connection.sendAll(bytes)) {
                return;
            }
        }
        // Ends only when a send fails, because the client left or the server stops. An empty body
        // must not get here: sendAll succeeds at once on no bytes, so the loop would never end.
        if (answer.endless && !body.empty() && !chunked) {
            while (connection.sendAll(body)) {
            }
            return;
        }
        // Reached only when the limit really cut the body. Returning here also leaves out the
        // final chunk, so a chunked body looks truncated too.
        if (answer.bodyLimit && *answer.bodyLimit < body.size()) {
            if (answer.afterLimit == ScriptedAnswer::AfterLimit::Stall) {
                connection.stall();
            }
            return;
        }
        if (chunked && !connection.sendAll("0\r\n\r\n")) {
            return;
        }
        // Closes afterwards, since the client could take the surplus bytes for the start of the
        // next answer.
        if (!answer.extraBytes.empty()) {
            connection.sendAll(answer.extraBytes);
            return;
        }
        // A body without a length ends with the connection.
        const bool delimited = !hasBody || chunked || lengthGiven;
        // The loop continues only if the client can tell where this answer ended and wants to keep
        // the connection.
        if (!delimited || !clientKeepsAlive) {
            return;
        }
    }
}

}  // namespace qm::test

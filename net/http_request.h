// HTTPRequest: one HTTP/1.1 exchange and its response. It sends the request, follows redirects, and
// then lets the caller pull the body piece by piece, so memory stays bounded whatever the body's
// size. It never retries and never throws for a network failure: failures show in errorText().
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "net/http_system.h"

namespace qm {

class HTTPRequest {
  public:
    using Headers = std::map<std::wstring, std::wstring>;

    // Copies its arguments; nothing goes to the network yet. `system` is not owned and must outlive
    // the request.
    HTTPRequest(const HTTPSystem* system, std::wstring method, std::wstring url, Headers headers);
    // Ends the exchange (closes its connection).
    ~HTTPRequest();
    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    // Sends the request and blocks until the final response's head and at least its first body byte
    // (or the end of the body) have arrived, or the exchange has failed. Called once. A null body or a
    // length below 1 sends no body.
    void send(const char* body, std::int32_t bodyLength);

    // The status of the final response; -1 before send or when no response head arrived.
    std::int32_t statusCode() const;
    // The final response's "Content-Length"; 0 when absent or not a number; -1 without a response head.
    std::int64_t contentLength() const;
    // The value of a field of the final response (name without regard to letter case); empty when
    // absent or without a response head.
    std::wstring header(std::wstring_view name) const;

    // Places up to `capacity` body bytes into `buffer` and returns their number (at least 1), or -1 at
    // the end of the body and on failure (which also sets the error text). Hands out what has already
    // arrived; blocks for more only when nothing is left.
    std::int32_t read(char* buffer, std::int32_t capacity);

    // Empty until an operation fails; then the text of the (latest) failure.
    const std::wstring& errorText() const { return errorText_; }

    // Ends the exchange as soon as possible: a send or read that waits on the network returns at
    // once with "Transfer cancelled." as the failure, and any later one fails the same way. Any
    // thread, as long as the request exists.
    void abort();

  private:
    struct Transfer;

    const HTTPSystem* system_;
    const std::wstring method_;
    const std::wstring url_;
    const Headers headers_;
    std::wstring errorText_;
    // Declared before the transfer, which reads it until it is gone.
    std::atomic<bool> aborted_{false};
    // The multi handle an abort wakes from its wait; guarded, as abort comes from other threads.
    std::mutex wakeMutex_;
    void* wakeTarget_ = nullptr;
    // The exchange on libcurl; null until send has set it up.
    std::unique_ptr<Transfer> transfer_;
};

}  // namespace qm

// HTTPRequestTaskBase: the Task that carries one HTTP transfer to its end: it repeats failed requests
// (at most six in a row), resumes a body that broke off with a "Range" request, checks the
// "Content-Range" of partial answers and streams the body into the output its subclass provides.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "net/http_request.h"
#include "net/http_system.h"
#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/task.h"

namespace qm {

class HTTPRequestTaskBase : public Task {
  public:
    using Headers = HTTPRequest::Headers;
    enum class Method : std::int32_t { Get = 0, Post = 1 };

    // Requests made in a row before the task gives up (one series of attempts).
    static constexpr int kMaxAttempts = 6;
    // Broken bodies in a row that bring the transfer no further before the task gives up.
    static constexpr int kMaxStalledReconnects = 6;
    // Size of the pieces the body is read and written in.
    static constexpr std::int32_t kPieceSize = 8192;

    ~HTTPRequestTaskBase() override;

    // Sets the cancel flag and aborts the running request, so a transfer that waits on the network
    // ends at once instead of when its server answers or times out. Any thread.
    void cancel() override;

    // 0 while no body length was announced, else received / total. Any thread.
    float progress() const;
    // The body length announced by the last 200 or 202 answer; below 1 when none was. Any thread.
    std::int64_t totalBytes() const { return total_.load(); }
    // Body bytes written to the output in this transfer. Any thread.
    std::int64_t receivedBytes() const { return received_.load(); }

    // The current request, or null. It stays after the transfer has ended so that its final status and
    // header fields can be read; worker thread only.
    HTTPRequest* connection() const { return request_.get(); }

    // The output that receives the body.
    virtual std::ostream& outputStream() = 0;
    // Empties the output so that the body can start again; an Error when it cannot.
    virtual std::optional<Error> resetOutput() = 0;

  protected:
    // `system` is not owned and must outlive the task.
    explicit HTTPRequestTaskBase(const HTTPSystem* system);

    // The whole transfer of `url` with the caller's header fields. Returns Running when it stopped
    // because the task was cancelled, Done when the body is complete or the answer was 304, Failed
    // after storing an Error.
    TaskState performRequest(const std::wstring& url, const Headers& headers);

    void setMethod(Method method) { method_ = method; }
    void setBody(std::vector<char> body) { body_ = std::move(body); }
    // A body longer than this fails the transfer, announced or not, before more is written; 0 (the
    // default) sets no limit.
    void setMaxBodyBytes(std::int64_t maxBodyBytes) { maxBodyBytes_ = maxBodyBytes; }

  private:
    // What a finished series of attempts leads to: read the body, or end the transfer.
    enum class SeriesOutcome { ReadBody, Finished };

    SeriesOutcome runSeries(const std::wstring& url, const std::wstring& shownUrl, const Headers& headers,
                            TaskState& result);
    // Makes `next` the current request (null: none), aborted at once when the task is cancelled.
    // The previous one is destroyed outside the lock.
    void replaceRequest(std::unique_ptr<HTTPRequest> next);
    TaskState failTooLarge(const std::wstring& shownUrl);

    const HTTPSystem* system_;
    std::atomic<std::int64_t> total_{0};
    std::atomic<std::int64_t> received_{0};
    std::int64_t skip_ = 0;
    Method method_ = Method::Get;
    std::vector<char> body_;
    std::int64_t maxBodyBytes_ = 0;
    // Written by the stepping thread under the lock; cancel reads it from other threads.
    std::mutex requestMutex_;
    std::unique_ptr<HTTPRequest> request_;
};

}  // namespace qm

// HTTPRequestTask: an HTTP transfer whose body is kept in memory, for small answers (account requests,
// small files) of at most kMaxResponseBytes. Made through create() and held by shared pointers.
#pragma once

#include <boost/shared_ptr.hpp>
#include <sstream>
#include <string>

#include "net/http_request_task_base.h"

namespace qm {

class HTTPRequestTask : public HTTPRequestTaskBase {
  public:
    // Longer answers fail the task: nothing this task fetches comes near it, and an endless body
    // must not grow the memory without bound.
    static constexpr std::int64_t kMaxResponseBytes = 4 * 1024 * 1024;

    static boost::shared_ptr<HTTPRequestTask> create(const HTTPSystem* system, std::wstring url);

    // The whole transfer in one step (Running only when it stopped because of cancellation).
    TaskState run() override;
    std::ostream& outputStream() override { return bodyStream_; }
    // Empties the in-memory body; never fails.
    std::optional<Error> resetOutput() override;

    const std::wstring& url() const { return url_; }
    // The complete body, the server's bytes unchanged, once the task has ended Done.
    const std::string& response() const { return response_; }

  private:
    HTTPRequestTask(const HTTPSystem* system, std::wstring url);

    const std::wstring url_;
    std::ostringstream bodyStream_;
    std::string response_;
};

}  // namespace qm

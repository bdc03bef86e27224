#include "net/http_request_task.h"

namespace qm {

boost::shared_ptr<HTTPRequestTask> HTTPRequestTask::create(const HTTPSystem* system, std::wstring url) {
    // Tasks are owned through boost::shared_ptr, which enable_shared_from_raw takes over from the
    // self-reference the Task constructor made.
    return boost::shared_ptr<HTTPRequestTask>(new HTTPRequestTask(system, std::move(url)));
}

HTTPRequestTask::HTTPRequestTask(const HTTPSystem* system, std::wstring url)
    : HTTPRequestTaskBase(system), url_(std::move(url)) {
    setMaxBodyBytes(kMaxResponseBytes);
}

TaskState HTTPRequestTask::run() {
    const TaskState result = performRequest(url_, {});
    if (result != TaskState::Done) {
        return result;
    }
    response_ = std::move(bodyStream_).str();
    resetOutput();
    return TaskState::Done;
}

std::optional<Error> HTTPRequestTask::resetOutput() {
    bodyStream_.str({});
    bodyStream_.clear();
    return std::nullopt;
}

}  // namespace qm

#include "net/api_request_future.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <stdexcept>
#include <utility>

#include "net/redact_url.h"
#include "sdk/src/common/util/bounded_json.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace pt = boost::property_tree;

ApiRequestFuture::ApiRequestFuture(boost::shared_ptr<HTTPRequestTask> request)
    : request(std::move(request)) {}

ApiRequestFuture::~ApiRequestFuture() = default;

TaskState ApiRequestFuture::run() {
    // The query holds the session id: only the redacted form goes into errors.
    const std::wstring shownUrl = redactUrl(request->url());
    // The request ran before this future on the same worker thread, so its results are read without
    // a lock.
    if (request->state() != TaskState::Done) {
        Error error(L"Request failed.", {{L"URL", shownUrl}});
        error.setCause(request->error());
        setError(std::move(error));
        return TaskState::Failed;
    }
    try {
        return processResponse(readBoundedJson(request->response()));
    } catch (const std::runtime_error& e) {
        setError(Error(L"Request failed.", {{L"URL", shownUrl}, {L"Error", utf8ToWide(e.what())}}));
        return TaskState::Failed;
    }
}

TaskState ApiRequestFuture::processResponse(const pt::ptree& tree) {
    session.assign(Session::parse(tree.get_child("session")));
    return TaskState::Done;
}

}  // namespace qm

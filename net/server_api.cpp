/*
 * Turns each account call into a query string, then into two queue entries: postRequest() posts
 * the HTTP request and makeRequest() posts the future that reads it. That order matters, because
 * the future needs the finished request.
 */
#include "net/server_api.h"

#include <utility>

#include "net/http_system.h"
#include "net/url_encode.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/paths.h"

namespace qm {

namespace {

constexpr int kIdleSleepMs = 1000;

}  // namespace

ServerApi::ServerApi() : queue(false, kIdleSleepMs) {
    // Started in the body, when serverUrl_ and the queue are both constructed.
    queue.start();
}

ServerApi::ServerApi(std::wstring serverUrl) : queue(false, kIdleSleepMs), serverUrl_(std::move(serverUrl)) {
    queue.start();
}

ServerApi::~ServerApi() {
    queue.stop(false);
}

boost::shared_ptr<GetSessionFuture> ServerApi::getSession(const std::wstring& sessionId,
                                                          const std::wstring& affiliateCode, bool quicksync) {
    // Encoding keeps a value inside its parameter: "a&b" is sent as "a%26b" and cannot begin
    // another one.
    std::wstring query = L"getSession?session_id=" + urlEncode(sessionId);
    if (!affiliateCode.empty()) {
        query += L"&affiliate=" + urlEncode(affiliateCode);
    }
    if (quicksync) {
        query += L"&quicksync=true";
    }
    return makeRequest<GetSessionFuture>(query);
}

boost::shared_ptr<ClaimInstallFuture> ServerApi::claimInstall(const std::wstring& sessionId,
                                                              const std::wstring& installId) {
    return makeRequest<ClaimInstallFuture>(L"claimInstall?session_id=" + urlEncode(sessionId) +
                                           L"&install_id=" + urlEncode(installId));
}

boost::shared_ptr<HTTPRequestTask> ServerApi::postRequest(const std::wstring& query) {
    // The HTTPSystem is looked up here, on the calling thread, and not when the worker runs the
    // request.
    const HTTPSystem* system = ContextScope::get<HTTPSystem>();
    // Without a URL of its own the service reads Paths for each request. The base must end with
    // "/", since "data/" is appended directly.
    const std::wstring& base = serverUrl_ ? *serverUrl_ : Paths::get().serverUrl;
    boost::shared_ptr<HTTPRequestTask> request = HTTPRequestTask::create(system, base + L"data/" + query);
    queue.post(request);
    return request;
}

}  // namespace qm

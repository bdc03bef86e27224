// ServerApi: sends the account requests (getSession, claimInstall) to the maker's server. Each call
// answers at once with a future that is queued behind its HTTP request on the service's own worker
// queue; requests and futures run one at a time in the order posted.
#pragma once

#include <boost/shared_ptr.hpp>
#include <optional>
#include <string>

#include "net/claim_install_future.h"
#include "net/get_session_future.h"
#include "net/http_request_task.h"
#include "sdk/src/common/util/task_queue.h"

namespace qm {

class ServerApi {
  public:
    // Requests go below Paths::serverUrl.
    ServerApi();
    // Requests go below the given base URL (ending with "/"); for tests.
    explicit ServerApi(std::wstring serverUrl);
    // Stops the queue: queued requests and futures are cancelled (a running transfer aborted) and the
    // worker is joined.
    ~ServerApi();
    ServerApi(const ServerApi&) = delete;
    ServerApi& operator=(const ServerApi&) = delete;

    // "getSession?session_id=" + the encoded id, "&affiliate=" + the encoded code when it is not
    // empty, "&quicksync=true" when quicksync is set. Main thread.
    boost::shared_ptr<GetSessionFuture> getSession(const std::wstring& sessionId,
                                                   const std::wstring& affiliateCode, bool quicksync);
    // "claimInstall?session_id=" + the encoded id + "&install_id=" + the encoded install id; both are
    // sent also when empty. Main thread.
    boost::shared_ptr<ClaimInstallFuture> claimInstall(const std::wstring& sessionId,
                                                       const std::wstring& installId);

    // Posts a GET of the server's "data/" + query (through the HTTPSystem in force) and, behind it, a
    // future of class Future that reads its answer. Returns the future.
    template <class Future>
    boost::shared_ptr<Future> makeRequest(const std::wstring& query) {
        boost::shared_ptr<Future> future = Future::create(postRequest(query));
        queue.post(future);
        return future;
    }

    // Every request and every future of the service runs here, one at a time, in the order posted.
    TaskQueue queue;

  private:
    boost::shared_ptr<HTTPRequestTask> postRequest(const std::wstring& query);

    const std::optional<std::wstring> serverUrl_;
};

}  // namespace qm

// ApiRequestFuture: the answer of one account request. It is queued behind its HTTP request on the
// server API's queue, runs once after the request has ended, and then holds the session the server
// sent or an Error.
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>
#include <boost/shared_ptr.hpp>

#include "net/http_request_task.h"
#include "net/session.h"
#include "sdk/src/common/util/task.h"

namespace qm {

class ApiRequestFuture : public Task {
  public:
    // The session of the answer; read it after the future has ended Done.
    Session session;
    // The request whose answer this future reads.
    const boost::shared_ptr<HTTPRequestTask> request;

    ~ApiRequestFuture() override;

    // Always ends the task: Done, or Failed with "Request failed." and the URL (credentials
    // redacted), with the request's Error as cause when the request failed, or with the reader's
    // text as "Error" detail when the answer could not be read.
    TaskState run() override;

  protected:
    explicit ApiRequestFuture(boost::shared_ptr<HTTPRequestTask> request);

    // Takes the answer's "session" member into `session`. Throws the property tree's errors for a
    // missing or unreadable member.
    virtual TaskState processResponse(const boost::property_tree::ptree& tree);
};

}  // namespace qm

// GetSessionFuture: the answer of a getSession request: the session the server holds for an id.
#pragma once

#include <boost/shared_ptr.hpp>

#include "net/api_request_future.h"

namespace qm {

class GetSessionFuture final : public ApiRequestFuture {
  public:
    static boost::shared_ptr<GetSessionFuture> create(boost::shared_ptr<HTTPRequestTask> request);

  private:
    using ApiRequestFuture::ApiRequestFuture;
};

}  // namespace qm

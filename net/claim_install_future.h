// ClaimInstallFuture: the answer of a claimInstall request: the session, and the texts of the
// answer's "response" array.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "net/api_request_future.h"

namespace qm {

class ClaimInstallFuture final : public ApiRequestFuture {
  public:
    // The elements of the answer's "response" array, in order; read after the future ended Done.
    std::vector<std::wstring> responses;

    static boost::shared_ptr<ClaimInstallFuture> create(boost::shared_ptr<HTTPRequestTask> request);

  protected:
    // The session, then "response" (required; it may be empty).
    TaskState processResponse(const boost::property_tree::ptree& tree) override;

  private:
    using ApiRequestFuture::ApiRequestFuture;
};

}  // namespace qm

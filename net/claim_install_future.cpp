/*
 * Fills the session and the list of wide texts from a parsed answer, as the step that the base
 * class's run() calls.
 */
#include "net/claim_install_future.h"

#include <boost/property_tree/ptree.hpp>
#include <string>
#include <utility>

#include "sdk/src/common/util/utf.h"

namespace qm {

boost::shared_ptr<ClaimInstallFuture> ClaimInstallFuture::create(boost::shared_ptr<HTTPRequestTask> request) {
    // Tasks are owned through boost::shared_ptr, which takes over the Task's self-reference.
    return boost::shared_ptr<ClaimInstallFuture>(new ClaimInstallFuture(std::move(request)));
}

TaskState ClaimInstallFuture::processResponse(const boost::property_tree::ptree& tree) {
    // A missing "session" or "response" throws a std::runtime_error from here, which run() turns
    // into Failed.
    ApiRequestFuture::processResponse(tree);
    for (const auto& [key, element] : tree.get_child("response")) {
        responses.push_back(utf8ToWide(element.get_value<std::string>()));
    }
    return TaskState::Done;
}

}  // namespace qm

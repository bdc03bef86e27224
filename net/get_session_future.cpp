#include "net/get_session_future.h"

#include <utility>

namespace qm {

boost::shared_ptr<GetSessionFuture> GetSessionFuture::create(boost::shared_ptr<HTTPRequestTask> request) {
    // Tasks are owned through boost::shared_ptr, which takes over the Task's self-reference.
    return boost::shared_ptr<GetSessionFuture>(new GetSessionFuture(std::move(request)));
}

}  // namespace qm

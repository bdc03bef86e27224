#include "net/refused_file_future.h"

namespace qm {

boost::shared_ptr<RefusedFileFuture> RefusedFileFuture::create(Error refusal) {
    return boost::shared_ptr<RefusedFileFuture>(new RefusedFileFuture(std::move(refusal)));
}

RefusedFileFuture::RefusedFileFuture(Error refusal) : refusal_(std::move(refusal)) {}

TaskState RefusedFileFuture::run() {
    setError(refusal_);
    return TaskState::Failed;
}

}  // namespace qm

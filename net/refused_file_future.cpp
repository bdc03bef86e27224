/*
 * Keeps one Error for the future's whole life, so run() can report it as the task's error while
 * downloadError() returns the same one.
 */
#include "net/refused_file_future.h"

#include <optional>
#include <string>

#include "net/cache_path.h"

namespace qm {

boost::shared_ptr<RefusedFileFuture> RefusedFileFuture::create(Error refusal) {
    return boost::shared_ptr<RefusedFileFuture>(new RefusedFileFuture(std::move(refusal)));
}

boost::shared_ptr<RefusedFileFuture> RefusedFileFuture::forInvalidCachePath(std::wstring_view cachePath) {
    // An empty pointer means the path was accepted, so callers must test the result before using
    // it.
    if (const std::optional<std::wstring> problem = cachePathProblem(cachePath)) {
        return create(invalidCachePathError(cachePath, *problem));
    }
    return {};
}

RefusedFileFuture::RefusedFileFuture(Error refusal) : refusal_(std::move(refusal)) {}

TaskState RefusedFileFuture::run() {
    setError(refusal_);
    return TaskState::Failed;
}

}  // namespace qm

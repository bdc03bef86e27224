/*
 * Holds one package download for an install task: start asks the loader and publishes the future
 * under the mutex, and the readers copy the pointer under that same mutex.
 */
#include "engine/package_load.h"

#include <algorithm>
#include <utility>

#include "net/data_loader.h"
#include "sdk/src/common/util/context_scope.h"

namespace qm {

PackageLoad::PackageLoad(std::wstring packageFile, bool reuse)
    : packageFile_(std::move(packageFile)), reuse_(reuse) {}

boost::shared_ptr<FileFuture> PackageLoad::start() {
    // Two threads here at once could both find nothing and ask the loader twice, hence the single
    // stepping thread.
    if (auto existing = future()) {
        return existing;
    }
    // Asked outside the lock: the loader may take its own locks and post to its queue.
    boost::shared_ptr<FileFuture> loaded =
        ContextScope::get<DataLoader>()->load(L"files/releases/" + packageFile_, packageFile_, true, reuse_);
    std::lock_guard lock(mutex_);
    future_ = loaded;
    return loaded;
}

boost::shared_ptr<FileFuture> PackageLoad::future() const {
    std::lock_guard lock(mutex_);
    return future_;
}

float PackageLoad::progress() const {
    const boost::shared_ptr<FileFuture> current = future();
    if (!current) {
        return 0.0F;
    }
    // A future at 0.5 gives 0.45.
    return kDownloadShare * std::clamp(current->progress(), 0.0F, 1.0F);
}

}  // namespace qm

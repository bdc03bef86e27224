/*
 * Turns each load into a future that is posted to one queue and handed back at once, so the caller
 * gets it before the file has been looked at. With reuse, a map keyed by the cache path alone
 * makes later loads share the first future.
 */
#include "net/offline_data_loader.h"

#include <boost/make_shared.hpp>

#include "net/cache_path.h"
#include "net/offline_file_future.h"
#include "net/program_start_time.h"
#include "net/refused_file_future.h"

namespace qm {

namespace {

constexpr int kIdleSleepMs = 1000;

}  // namespace

OfflineDataLoader::OfflineDataLoader(boost::filesystem::path cacheFolder)
    : cacheFolder_(std::move(cacheFolder)), queue_(false, kIdleSleepMs) {
    markProgramStart();
    queue_.start();
}

OfflineDataLoader::~OfflineDataLoader() {
    queue_.stop(false);
}

boost::shared_ptr<HTTPRequestTask> OfflineDataLoader::request(const std::wstring&) {
    return {};
}

boost::shared_ptr<FileFuture> OfflineDataLoader::load(const std::wstring&, const std::wstring& cachePath,
                                                      bool, bool reuse) {
    // An invalid path also yields a posted future, so the caller handles it like any other; it
    // never enters the map.
    if (boost::shared_ptr<FileFuture> refused = RefusedFileFuture::forInvalidCachePath(cachePath)) {
        queue_.post(refused);
        return refused;
    }
    // With reuse the lock is held from the lookup to the emplace, so two threads asking for the
    // same path cannot both create a future. Without reuse the map is neither read nor changed.
    std::unique_lock<std::mutex> lock(futuresMutex_, std::defer_lock);
    if (reuse) {
        lock.lock();
        const auto found = futures_.find(cachePath);
        if (found != futures_.end()) {
            return found->second;
        }
    }
    boost::shared_ptr<FileFuture> future =
        OfflineFileFuture::create(cacheLocalPath(cacheFolder_, cachePath), cacheFolder_.parent_path());
    queue_.post(future);
    if (reuse) {
        futures_.emplace(cachePath, future);
    }
    return future;
}

boost::shared_ptr<OfflineDataLoader> createOfflineDataLoader() {
    return createOfflineDataLoader(downloadCacheFolder());
}

boost::shared_ptr<OfflineDataLoader> createOfflineDataLoader(boost::filesystem::path cacheFolder) {
    return boost::make_shared<OfflineDataLoader>(std::move(cacheFolder));
}

}  // namespace qm

#include "net/online_data_loader.h"

#include <boost/make_shared.hpp>

#include "net/cache_path.h"
#include "net/http_system.h"
#include "net/program_start_time.h"
#include "net/refused_file_future.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/paths.h"

namespace qm {

namespace {

constexpr int kIdleSleepMs = 1000;

}  // namespace

OnlineDataLoader::OnlineDataLoader(boost::filesystem::path cacheFolder, std::wstring serverUrl)
    : cacheFolder_(std::move(cacheFolder)),
      serverUrl_(std::move(serverUrl)),
      downloadQueue_(false, kIdleSleepMs),
      requestQueue_(false, kIdleSleepMs) {
    markProgramStart();
    downloadQueue_.start();
    requestQueue_.start();
}

OnlineDataLoader::~OnlineDataLoader() {
    // Both running transfers are aborted before either worker is waited for.
    downloadQueue_.requestStop();
    requestQueue_.requestStop();
    downloadQueue_.stop(false);
    requestQueue_.stop(false);
}

boost::shared_ptr<HTTPRequestTask> OnlineDataLoader::request(const std::wstring& urlPath) {
    boost::shared_ptr<HTTPRequestTask> task =
        HTTPRequestTask::create(ContextScope::get<HTTPSystem>(), serverUrl_ + urlPath);
    requestQueue_.post(task);
    return task;
}

boost::shared_ptr<FileFuture> OnlineDataLoader::load(const std::wstring& urlPath,
                                                     const std::wstring& cachePath, bool allowStaleCopy,
                                                     bool reuse) {
    if (boost::shared_ptr<FileFuture> refused = RefusedFileFuture::forInvalidCachePath(cachePath)) {
        downloadQueue_.post(refused);
        return refused;
    }
    std::unique_lock<std::mutex> lock(futuresMutex_, std::defer_lock);
    if (reuse) {
        lock.lock();
        const auto found = futures_.find(cachePath);
        if (found != futures_.end()) {
            if (boost::shared_ptr<FileFuture> alive = found->second.lock()) {
                return alive;
            }
        }
    }

    const HTTPSystem* system = ContextScope::get<HTTPSystem>();
    const boost::filesystem::path localPath = cacheLocalPath(cacheFolder_, cachePath);
    // The URL path is sent as the caller wrote it: no encoding is applied here.
    // The cache folder lies in a folder every account may write to: from there on, no link is followed.
    boost::shared_ptr<DownloadTask> download =
        DownloadTask::create(system, serverUrl_ + urlPath, localPath, {}, cacheFolder_.parent_path());
    boost::shared_ptr<FileFuture> future = OnlineFileFuture::create(localPath, download, allowStaleCopy);
    // One queue, first in first out: the future runs once its download has ended.
    downloadQueue_.post(download);
    downloadQueue_.post(future);
    if (reuse) {
        futures_[cachePath] = future;
    }
    return future;
}

boost::shared_ptr<OnlineDataLoader> createOnlineDataLoader() {
    return createOnlineDataLoader(downloadCacheFolder(), Paths::get().serverUrl);
}

boost::shared_ptr<OnlineDataLoader> createOnlineDataLoader(boost::filesystem::path cacheFolder,
                                                           std::wstring serverUrl) {
    return boost::make_shared<OnlineDataLoader>(std::move(cacheFolder), std::move(serverUrl));
}

}  // namespace qm

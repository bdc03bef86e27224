// OnlineDataLoader: the DataLoader of a normal run. Each load queues a DownloadTask that brings the file
// into the download cache (conditional request, retries, resume) and, right behind it on the same
// queue, the future that checks the result; plain requests run on a second queue.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <map>
#include <mutex>
#include <string>

#include "net/data_loader.h"
#include "net/online_file_future.h"
#include "sdk/src/common/util/task_queue.h"

namespace qm {

class OnlineDataLoader : public DataLoader {
  public:
    // Files go below cacheFolder; URLs are serverUrl followed by the URL path.
    OnlineDataLoader(boost::filesystem::path cacheFolder, std::wstring serverUrl);
    // Stops both queues: queued tasks are cancelled (running transfers aborted) and the workers
    // joined.
    ~OnlineDataLoader() override;

    // Main thread or a worker; the HTTPSystem in force is taken from the ContextScope.
    boost::shared_ptr<HTTPRequestTask> request(const std::wstring& urlPath) override;
    boost::shared_ptr<FileFuture> load(const std::wstring& urlPath, const std::wstring& cachePath,
                                       bool allowStaleCopy, bool reuse) override;

    const boost::filesystem::path& cacheFolder() const { return cacheFolder_; }
    const std::wstring& serverUrl() const { return serverUrl_; }

  private:
    const boost::filesystem::path cacheFolder_;
    const std::wstring serverUrl_;
    // Downloads and their futures, strictly one after another.
    TaskQueue downloadQueue_;
    TaskQueue requestQueue_;
    // Keeps no future alive: a reused future is one that a caller still holds.
    std::mutex futuresMutex_;
    std::map<std::wstring, boost::weak_ptr<FileFuture>> futures_;
};

// A loader on the download cache of the data folder and the server URL of Paths.
boost::shared_ptr<OnlineDataLoader> createOnlineDataLoader();
boost::shared_ptr<OnlineDataLoader> createOnlineDataLoader(boost::filesystem::path cacheFolder,
                                                           std::wstring serverUrl);

}  // namespace qm

// OfflineDataLoader: the DataLoader of an offline run. It never touches the network: every load reads
// the file from the download cache that an offline payload filled, on the loader's one worker queue.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <map>
#include <mutex>
#include <string>

#include "net/data_loader.h"
#include "sdk/src/common/util/task_queue.h"

namespace qm {

class OfflineDataLoader : public DataLoader {
  public:
    explicit OfflineDataLoader(boost::filesystem::path cacheFolder);
    // Stops the queue: queued futures are cancelled and the worker joined.
    ~OfflineDataLoader() override;

    // Always empty: there is no server offline.
    boost::shared_ptr<HTTPRequestTask> request(const std::wstring& urlPath) override;
    // urlPath and allowStaleCopy are ignored. A future stored with reuse is kept (without its bytes,
    // unless data() was asked for) as long as the loader lives.
    boost::shared_ptr<FileFuture> load(const std::wstring& urlPath, const std::wstring& cachePath,
                                       bool allowStaleCopy, bool reuse) override;
    bool readsOnlyTheCache() const override { return true; }

    const boost::filesystem::path& cacheFolder() const { return cacheFolder_; }

  private:
    const boost::filesystem::path cacheFolder_;
    TaskQueue queue_;
    std::mutex futuresMutex_;
    std::map<std::wstring, boost::shared_ptr<FileFuture>> futures_;
};

// A loader on the download cache of the data folder (Paths).
boost::shared_ptr<OfflineDataLoader> createOfflineDataLoader();
boost::shared_ptr<OfflineDataLoader> createOfflineDataLoader(boost::filesystem::path cacheFolder);

}  // namespace qm

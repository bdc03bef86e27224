// SettableDataLoader: a DataLoader stand-in for the installation tasks. Every load is recorded and
// answered with a SettableFileFuture whose local path is the cache folder / the cache path; the test
// decides when the future ends and how (state, download state and error, progress). With reuse, the
// future made for the same cache path before is returned again, as the real loaders do while it is
// held.
#pragma once

#include <atomic>
#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/data_loader.h"
#include "net/file_future.h"

namespace qm::test {

class SettableFileFuture final : public FileFuture {
  public:
    explicit SettableFileFuture(boost::filesystem::path localPath) : localPath_(std::move(localPath)) {}

    // Ends the future in one step that returns outcome (set a failed future's error with setError
    // first).
    void finish(TaskState outcome) {
        outcome_.store(outcome);
        execute();
    }

    // Running until finish.
    TaskState run() override { return outcome_.load(); }

    TaskState downloadState() const override { return downloadStateValue.load(); }
    const Error& downloadError() const override { return downloadErrorValue; }
    float progress() const override { return progressValue.load(); }
    const std::string& data() const override { return noData_; }
    boost::filesystem::path localPath() const override { return localPath_; }
    std::uint64_t size() const override { return 0; }

    std::atomic<TaskState> downloadStateValue{TaskState::Done};
    Error downloadErrorValue;  // set before finish
    std::atomic<float> progressValue{0.0F};

  private:
    const boost::filesystem::path localPath_;
    std::atomic<TaskState> outcome_{TaskState::Running};
    const std::string noData_;
};

class SettableDataLoader final : public DataLoader {
  public:
    struct Call {
        std::wstring urlPath;
        std::wstring cachePath;
        bool allowStaleCopy;
        bool reuse;
    };

    explicit SettableDataLoader(boost::filesystem::path cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

    boost::shared_ptr<HTTPRequestTask> request(const std::wstring&) override { return {}; }

    boost::shared_ptr<FileFuture> load(const std::wstring& urlPath, const std::wstring& cachePath,
                                       bool allowStaleCopy, bool reuse) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({urlPath, cachePath, allowStaleCopy, reuse});
        if (reuse) {
            if (const auto found = reusable_.find(cachePath); found != reusable_.end()) {
                return found->second;
            }
        }
        boost::shared_ptr<SettableFileFuture> future(new SettableFileFuture(cacheFolder_ / cachePath));
        made_.push_back(future);
        if (reuse) {
            reusable_[cachePath] = future;
        }
        return future;
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The futures made so far, in order.
    std::vector<boost::shared_ptr<SettableFileFuture>> futures() const {
        std::lock_guard lock(mutex_);
        return made_;
    }
    // The one future made so far; empty when there is not exactly one.
    boost::shared_ptr<SettableFileFuture> onlyFuture() const {
        std::lock_guard lock(mutex_);
        return made_.size() == 1 ? made_.front() : nullptr;
    }

  private:
    const boost::filesystem::path cacheFolder_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<boost::shared_ptr<SettableFileFuture>> made_;
    std::map<std::wstring, boost::shared_ptr<SettableFileFuture>> reusable_;
};

}  // namespace qm::test

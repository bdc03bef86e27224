// FakeDataLoader: a DataLoader for tests that answers every load with the future the test prepared
// and records what it was asked. FakeFileFuture ends when the test calls finish(), with the state,
// download state, bytes and error the test gave it.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/data_loader.h"
#include "net/file_future.h"

namespace qm::test {

class FakeFileFuture final : public FileFuture {
  public:
    struct Outcome {
        TaskState state = TaskState::Done;
        TaskState downloadState = TaskState::Done;
        std::string data;
        Error error;
        boost::filesystem::path localPath;
    };

    // A future that has not ended; finish() ends it.
    static boost::shared_ptr<FakeFileFuture> pending(Outcome outcome) {
        return boost::shared_ptr<FakeFileFuture>(new FakeFileFuture(std::move(outcome)));
    }
    // A future that has already ended.
    static boost::shared_ptr<FakeFileFuture> ended(Outcome outcome) {
        auto future = pending(std::move(outcome));
        future->finish();
        return future;
    }
    static boost::shared_ptr<FakeFileFuture> withData(std::string json) {
        return ended(Outcome{TaskState::Done, TaskState::Done, std::move(json), {}, {}});
    }

    // Ends the future with its outcome; the state is published last.
    void finish() { execute(); }

    TaskState run() override {
        if (!outcome_.error.empty()) {
            setError(outcome_.error);
        }
        return outcome_.state;
    }
    TaskState downloadState() const override { return outcome_.downloadState; }
    const Error& downloadError() const override { return none_; }
    float progress() const override { return 1.0F; }
    const std::string& data() const override { return outcome_.data; }
    boost::filesystem::path localPath() const override { return outcome_.localPath; }
    std::uint64_t size() const override { return outcome_.data.size(); }

  private:
    explicit FakeFileFuture(Outcome outcome) : outcome_(std::move(outcome)) {}

    const Outcome outcome_;
    const Error none_;
};

class FakeDataLoader final : public DataLoader {
  public:
    struct Call {
        std::wstring urlPath;
        std::wstring cachePath;
        bool allowStaleCopy;
        bool reuse;
    };

    explicit FakeDataLoader(boost::shared_ptr<FileFuture> answer = {}) : answer_(std::move(answer)) {}

    void answerWith(boost::shared_ptr<FileFuture> answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // As an offline loader answers, whatever its futures say of their downloads.
    void setReadsOnlyTheCache(bool value) { readsOnlyTheCache_ = value; }
    bool readsOnlyTheCache() const override { return readsOnlyTheCache_; }

    boost::shared_ptr<HTTPRequestTask> request(const std::wstring&) override { return {}; }

    // Any thread: the reload task asks from the executor's worker.
    boost::shared_ptr<FileFuture> load(const std::wstring& urlPath, const std::wstring& cachePath,
                                       bool allowStaleCopy, bool reuse) override {
        std::lock_guard lock(mutex_);
        calls_.push_back(Call{urlPath, cachePath, allowStaleCopy, reuse});
        return answer_;
    }

  private:
    mutable std::mutex mutex_;
    boost::shared_ptr<FileFuture> answer_;
    std::vector<Call> calls_;
    bool readsOnlyTheCache_ = false;
};

}  // namespace qm::test

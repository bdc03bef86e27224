// RefusedFileFuture: the future a data loader answers with when it refuses a load (a cache path that
// could lead out of the cache folder). Nothing is downloaded or read; the future fails with the
// refusal, which the download state and error report as well.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string_view>

#include "net/file_future.h"

namespace qm {

class RefusedFileFuture : public FileFuture {
  public:
    static boost::shared_ptr<RefusedFileFuture> create(Error refusal);
    // The refusal of a cache path that may not be used (cachePathProblem, invalidCachePathError);
    // empty when it may.
    static boost::shared_ptr<RefusedFileFuture> forInvalidCachePath(std::wstring_view cachePath);

    TaskState run() override;
    TaskState downloadState() const override { return TaskState::Failed; }
    const Error& downloadError() const override { return refusal_; }
    float progress() const override { return 0.0f; }
    const std::string& data() const override { return empty_; }
    boost::filesystem::path localPath() const override { return {}; }
    std::uint64_t size() const override { return 0; }

  private:
    explicit RefusedFileFuture(Error refusal);

    const Error refusal_;
    const std::string empty_;
};

}  // namespace qm

// PackageLoad: the package file an install task waits for: the FileFuture that the DataLoader in force
// gives for "files/releases/" + the file name, published so that the main thread, which asks for the
// task's progress and status while a worker steps it, sees either no future or the whole one.
#pragma once

#include <boost/shared_ptr.hpp>
#include <mutex>
#include <string>

#include "net/file_future.h"

namespace qm {

class PackageLoad {
  public:
    // The download's share of an install task's progress; nothing adds to it while unpacking.
    static constexpr float kDownloadShare = 0.9F;

    // reuse: share a live future of the same file with other tasks (one download for several
    // formats of one release).
    PackageLoad(std::wstring packageFile, bool reuse);
    PackageLoad(const PackageLoad&) = delete;
    PackageLoad& operator=(const PackageLoad&) = delete;

    // The future, asking the DataLoader in force for it on the first call (stale copies allowed).
    // The stepping thread only. Throws std::logic_error when no DataLoader is registered.
    boost::shared_ptr<FileFuture> start();

    // The future; empty until start. Any thread.
    boost::shared_ptr<FileFuture> future() const;

    // 0 until start, then kDownloadShare times the future's progress (taken as 0 to 1). Any thread.
    float progress() const;

  private:
    const std::wstring packageFile_;
    const bool reuse_;
    mutable std::mutex mutex_;
    boost::shared_ptr<FileFuture> future_;
};

}  // namespace qm

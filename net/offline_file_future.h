// OfflineFileFuture: the future of an offline load: the file is taken from the download cache that an
// offline payload filled, without any network access. Its run checks that the file is there and can
// be read; the bytes are read only when data() is first asked for.
#pragma once

#include <atomic>
#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include "net/file_future.h"
#include "net/lazy_file_content.h"

namespace qm {

class OfflineFileFuture : public FileFuture {
  public:
    // With a top (the folder above the cache), the folders between it and the file are taken
    // without following a link.
    static boost::shared_ptr<OfflineFileFuture> create(boost::filesystem::path localPath,
                                                       boost::filesystem::path top = {});

    // Done when the file is a readable regular file that may be trusted (trusted_file.h). A missing
    // file fails with "The file '<path>' is not in the cache"; a file that is refused fails with "The
    // cached copy is not used: " + why, and one that cannot be read, or is no regular file, with "Error
    // reading file '<path>': [errno] <text>" ("[21] Is a directory" for a folder), with the number.
    TaskState run() override;

    TaskState downloadState() const override { return TaskState::Done; }
    // One shared empty Error: there is no download offline.
    const Error& downloadError() const override;
    // 0 until run has checked the file, then 1.
    float progress() const override { return progress_.load(std::memory_order_relaxed); }
    const std::string& data() const override { return content_.bytes(); }
    boost::filesystem::path localPath() const override { return localPath_; }
    std::uint64_t size() const override { return content_.size(); }
    CachedFile openFile() const override { return content_.open(); }

  private:
    OfflineFileFuture(boost::filesystem::path localPath, boost::filesystem::path top);

    const boost::filesystem::path localPath_;
    const boost::filesystem::path top_;
    std::atomic<float> progress_{0.0f};
    LazyFileContent content_;
};

}  // namespace qm

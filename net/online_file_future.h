// OnlineFileFuture: the future of an online load. It runs on the download queue right behind its
// DownloadTask; when the download failed it may fall back to the copy already in the cache, if that is
// a regular file of root or this user that group and others cannot write. It checks
// that the file can be read but reads its bytes only when data() is first asked for.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include "net/download_task.h"
#include "net/file_future.h"
#include "net/lazy_file_content.h"

namespace qm {

class OnlineFileFuture : public FileFuture {
  public:
    static boost::shared_ptr<OnlineFileFuture> create(boost::filesystem::path localPath,
                                                      boost::shared_ptr<DownloadTask> download,
                                                      bool allowStaleCopy);

    // Done when the downloaded (or, with allowStaleCopy, the stale) file is there and readable.
    TaskState run() override;

    TaskState downloadState() const override { return download_->state(); }
    const Error& downloadError() const override { return download_->error(); }
    float progress() const override { return download_->progress(); }
    const std::string& data() const override { return content_.bytes(); }
    boost::filesystem::path localPath() const override { return download_->target(); }
    std::uint64_t size() const override { return content_.size(); }
    CachedFile openFile() const override { return content_.open(); }

    const boost::shared_ptr<DownloadTask>& download() const { return download_; }

  private:
    OnlineFileFuture(boost::filesystem::path localPath, boost::shared_ptr<DownloadTask> download,
                     bool allowStaleCopy);

    const boost::filesystem::path localPath_;
    const boost::shared_ptr<DownloadTask> download_;
    const bool allowStaleCopy_;
    LazyFileContent content_;
};

}  // namespace qm

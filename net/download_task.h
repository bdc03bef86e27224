// DownloadTask: fetches one URL into one local file, the target, and keeps it current with as little
// traffic as possible. The body goes into "<target>.part" and takes the target's place (one atomic
// rename) only when it is complete; "<target>.meta" keeps the validators of the downloaded version
// (line 1 Last-Modified, line 2 ETag, both as received) so that the next run asks conditionally, and
// its modification time marks the target as current for the rest of this run. The cache lies in a
// folder every account can write to, so the target and its ".meta" are written readable by everyone
// but writable by this user only, and are only trusted (to skip a request or to ask conditionally)
// when they are still regular files of root or this user that group and others cannot write.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <optional>
#include <string>

#include "net/file_output_stream.h"
#include "net/http_request_task_base.h"
#include "platform/linux/file_identity.h"
#include "platform/linux/posix/unique_fd.h"

namespace qm {

class DownloadTask : public HTTPRequestTaskBase {
  public:
    // The largest ".meta" file that is read; anything beyond is ignored.
    static constexpr std::size_t kMaxMetaFileSize = 64 * 1024;

    // `system` is not owned and must outlive the task. `headers` are extra request fields (the
    // conditional field is added by run). With a `top`, a folder the target lies below, every folder
    // between the two is reached (and made when missing) without following a symbolic link, and the
    // target and its companions are written, renamed and removed only through that folder's
    // descriptor; without one the target's folder is taken as its path leads.
    static boost::shared_ptr<DownloadTask> create(const HTTPSystem* system, std::wstring url,
                                                  boost::filesystem::path target, Headers headers = {},
                                                  boost::filesystem::path top = {});
    ~DownloadTask() override;

    // The whole download: Done when the target is present and current, Failed with the Error stored,
    // Running only when the transfer stopped because the task was cancelled. A body whose end cannot
    // be told from a dropped connection (no Content-Length and no chunked coding) is a failure. A failed
    // or cancelled download leaves its ".part" only when some of the body reached it.
    TaskState run() override;
    std::ostream& outputStream() override { return partFile_; }
    // (Re)creates the ".part" file empty, never through a link or into a file that is there already.
    std::optional<Error> resetOutput() override;

    // False when the ".meta" file was modified after programStartTime (the target is current); else
    // true with its two lines (empty when it is missing, unreadable or not trusted).
    bool readMetaFile(std::wstring& lastModified, std::wstring& eTag) const;
    // Replaces the ".meta" file with the two lines; a failure is logged, not reported.
    void writeMetaFile(const std::wstring& lastModified, const std::wstring& eTag) const;

    const std::wstring& url() const { return url_; }
    const boost::filesystem::path& target() const { return target_; }
    const boost::filesystem::path& metaPath() const { return metaPath_; }
    const boost::filesystem::path& partPath() const { return partPath_; }
    const boost::filesystem::path& top() const { return top_; }

  private:
    DownloadTask(const HTTPSystem* system, std::wstring url, boost::filesystem::path target, Headers headers,
                 boost::filesystem::path top);

    // Opens the target's folder (folder_), making what is missing; throws the file-system error when
    // it cannot.
    void prepareTargetFolder();
    // The target's open folder, opened without making anything when run has not opened it; -1 when
    // it cannot be reached.
    int folder() const;
    // The request, then the new body into place; a ".part" that got no byte of a failed or cancelled
    // download is removed.
    TaskState download();
    TaskState transfer();
    // Removes the ".part" file when its name still holds the empty file resetOutput made.
    void removeEmptyPart();
    // Why the target may not be trusted; empty when it may.
    std::wstring targetTrustProblem() const;
    // Marks the ".meta" file as confirmed in this run; false when it cannot.
    bool touchMetaFile() const;
    TaskState fail(Error error);

    const std::wstring url_;
    const boost::filesystem::path target_;
    const boost::filesystem::path metaPath_;
    const boost::filesystem::path partPath_;
    const boost::filesystem::path top_;
    mutable UniqueFd folder_;
    Headers headers_;
    FileOutputStream partFile_;
    // The ".part" file as resetOutput made it, before any byte was written.
    std::optional<FileIdentity> emptyPart_;
};

}  // namespace qm

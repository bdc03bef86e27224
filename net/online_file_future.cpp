/*
 * Decides, once the download has ended, whether the local file may be used. The steps run from the
 * folders above the file, through the stale copy's own tests if the download failed, to the
 * content check that a fresh file and a stale one share. The download must have finished before
 * run starts, because its state is read here without waiting; the loader ensures this by posting
 * both to one queue in that order.
 */
#include "net/online_file_future.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>

#include <boost/filesystem/operations.hpp>

#include "platform/linux/no_follow_walk.h"
#include "platform/linux/trusted_file.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace fs = boost::filesystem;

boost::shared_ptr<OnlineFileFuture> OnlineFileFuture::create(fs::path localPath,
                                                             boost::shared_ptr<DownloadTask> download,
                                                             bool allowStaleCopy) {
    return boost::shared_ptr<OnlineFileFuture>(
        new OnlineFileFuture(std::move(localPath), std::move(download), allowStaleCopy));
}

OnlineFileFuture::OnlineFileFuture(fs::path localPath, boost::shared_ptr<DownloadTask> download,
                                   bool allowStaleCopy)
    : localPath_(std::move(localPath)), download_(std::move(download)), allowStaleCopy_(allowStaleCopy) {}

TaskState OnlineFileFuture::run() {
    const std::wstring shownPath = utf8ToWide(localPath_.string());
    // The copy is read by its path: only while no link stands between the cache's top and it.
    if (!download_->top().empty()) {
        WalkError walkError;
        // A missing folder (ENOENT) is let through, so that the steps below report it as a missing
        // copy or a failed read.
        if (!openParentBelow(download_->top(), localPath_, std::nullopt, walkError) &&
            walkError.code.value() != ENOENT) {
            Error error(L"Error reading file '" + shownPath + L"': " + walkError.text());
            error.setErrorNumber(walkError.code.value());
            // The path problem is the main error here; a failed download is attached as its cause
            // so that neither is lost.
            if (download_->state() != TaskState::Done)
                error.setCause(download_->error());
            setError(std::move(error));
            return TaskState::Failed;
        }
    }
    if (download_->state() != TaskState::Done) {
        const auto failWith = [&](const std::wstring& message) {
            Error error(message);
            error.setCause(download_->error());
            setError(std::move(error));
            return TaskState::Failed;
        };
        // Without leave to use a stale copy, the file is not even looked for, though an older one
        // may exist.
        if (!allowStaleCopy_) {
            return failWith(L"Download failed for file '" + shownPath + L"'.");
        }
        boost::system::error_code code;
        const fs::file_status status = fs::status(localPath_, code);
        // Tested before code, because a missing file can set code as well and would then get the
        // general read error instead of this message.
        if (status.type() == fs::file_not_found) {
            return failWith(L"Download failed for file '" + shownPath +
                            L"', and no local copy is available.");
        }
        if (code) {
            setError(Error(L"Error reading file '" + shownPath + L"': [" + std::to_wstring(code.value()) +
                           L"] " + utf8ToWide(code.message()))
                         .setErrorNumber(code.value()));
            return TaskState::Failed;
        }
        // The stale copy is installed without a fresh download: only one that root or this user
        // wrote and nobody else can change (a folder fails the read below). The download state still
        // tells the caller that the download failed.
        std::wstring problem;
        // symlink_status does not follow a link, so a link to a folder is not taken for a folder
        // and must pass openTrusted. The opened file serves only as a yes or no; the check below
        // opens the path again.
        if (!fs::is_directory(fs::symlink_status(localPath_, code)) &&
            !openTrusted(AT_FDCWD, localPath_, TrustedKind::File, problem)) {
            return failWith(L"Download failed for file '" + shownPath +
                            L"', and the local copy is not used: " + problem);
        }
    }
    // Reached after a good download and with an accepted stale copy alike, so Done means that the
    // file passed the check, not that the download succeeded.
    if (std::optional<Error> failure = content_.check(localPath_, download_->top())) {
        setError(std::move(*failure));
        return TaskState::Failed;
    }
    return TaskState::Done;
}

}  // namespace qm

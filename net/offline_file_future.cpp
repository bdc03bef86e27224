/*
 * Settles an offline load in one run: a missing file gets its own message, and everything else is
 * left to the content check, whose Error becomes that of the task.
 */
#include "net/offline_file_future.h"

#include <boost/filesystem/operations.hpp>
#include <cerrno>

#include "sdk/src/common/util/utf.h"

namespace qm {

boost::shared_ptr<OfflineFileFuture> OfflineFileFuture::create(boost::filesystem::path localPath,
                                                               boost::filesystem::path top) {
    return boost::shared_ptr<OfflineFileFuture>(new OfflineFileFuture(std::move(localPath), std::move(top)));
}

OfflineFileFuture::OfflineFileFuture(boost::filesystem::path localPath, boost::filesystem::path top)
    : localPath_(std::move(localPath)), top_(std::move(top)) {}

const Error& OfflineFileFuture::downloadError() const {
    static const Error none;
    return none;
}

TaskState OfflineFileFuture::run() {
    // A damaged package is removed from the cache, and offline nothing downloads it again.
    boost::system::error_code error;
    // The link itself is examined, so a dangling link does not count as missing and goes on to the
    // check. Other errors of this call are passed over too, since the check opens the file anyway.
    if (boost::filesystem::symlink_status(localPath_, error).type() == boost::filesystem::file_not_found) {
        setError(Error(L"The file '" + utf8ToWide(localPath_.string()) + L"' is not in the cache")
                     .setErrorNumber(ENOENT));
        return TaskState::Failed;
    }
    if (std::optional<Error> failure = content_.check(localPath_, top_)) {
        setError(std::move(*failure));
        return TaskState::Failed;
    }
    // Set only after the check has succeeded; relaxed order is enough for a number that publishes
    // no other data.
    progress_.store(1.0f, std::memory_order_relaxed);
    return TaskState::Done;
}

}  // namespace qm

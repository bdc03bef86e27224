#include "platform/linux/process_mutex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/root_prefix.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// An exclusive lock (or unlock) of `length` bytes from `start`; wait blocks until it is granted.
bool lockRange(int fd, short type, off_t start, off_t length, bool wait) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = start;
    request.l_len = length;
    int result;
    do {
        result = ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &request);
    } while (result != 0 && wait && errno == EINTR);
    return result == 0;
}

// "/tmp/" is shared with every account: never follow a planted link, never truncate (the content is
// not used), and only lock a regular file. O_NONBLOCK keeps a planted fifo from blocking us.
UniqueFd openLockFile(const std::string& path, int& error) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd) {
        error = errno;
        return fd;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = EINVAL;
        return UniqueFd();
    }
    return fd;
}

}  // namespace

std::string ProcessMutex::lockFilePath(std::wstring_view name) {
    return rootedText("/tmp/.") + wideToUtf8(name);
}

std::string ProcessMutex::ownLockFilePath(std::wstring_view name) {
    return lockFilePath(name) + "." + std::to_string(::getuid());
}

bool ProcessMutex::acquire(std::wstring_view name) {
    close();
    const std::string shared = lockFilePath(name);
    int error = 0;
    UniqueFd fd = openLockFile(shared, error);
    if (!fd) {
        // Another account's file (or a link or fifo it planted) must not keep this user out for good.
        const std::string own = ownLockFilePath(name);
        logWarning(L"Cannot use the lock file '" + utf8ToWide(shared) + L"' (" +
                   utf8ToWide(std::strerror(error)) + L"); using '" + utf8ToWide(own) + L"' instead");
        fd = openLockFile(own, error);
        if (!fd)
            return false;  // cannot tell: behave as a later instance
    }

    if (lockRange(fd.get(), F_WRLCK, 0, 2, false)) {
        file_ = std::move(fd);
        return true;
    }
    // Another instance runs: wait until it has finished starting (byte 1), then let go at once.
    if (lockRange(fd.get(), F_WRLCK, 1, 1, true))
        lockRange(fd.get(), F_UNLCK, 1, 1, false);
    return false;
}

void ProcessMutex::releaseWaiters() {
    if (file_)
        lockRange(file_.get(), F_UNLCK, 1, 1, false);
}

}  // namespace qm

#include "platform/linux/process_mutex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/linux/private_folder.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace fs = boost::filesystem;

namespace {

// How often a later instance looks whether the first one has finished starting.
constexpr std::chrono::milliseconds kStartPoll{20};

constexpr std::string_view kLockSuffix = ".lock";

// An exclusive lock (or unlock) of `length` bytes from `start`, never waiting. The lock belongs to the
// open file, not the process: another descriptor of the file that this process opens and closes (as
// isHeldIn does) leaves it in place.
bool lockRange(int fd, short type, off_t start, off_t length) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = start;
    request.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &request) == 0;
}

std::wstring quoted(const fs::path& path) {
    return L"'" + utf8ToWide(path.string()) + L"'";
}

std::wstring systemText(int number) {
    return utf8ToWide(std::strerror(number));
}

// "'<path>': " and the text of the current errno, read before anything else can change it.
std::wstring failureText(const fs::path& path, const wchar_t* linkText = nullptr) {
    const int number = errno;
    if (linkText != nullptr && (number == ELOOP || number == ENOTDIR))
        return quoted(path) + L": " + linkText;
    return quoted(path) + L": " + systemText(number);
}

bool ownedByUserOrRoot(const struct stat& info) {
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// The lock file `name` in `folder`: a regular file of this user or root with one name and no access
// for others, so that nobody else can hold its bytes. O_NONBLOCK keeps a planted fifo from blocking.
UniqueFd openLockFile(int folder, const fs::path& path, std::wstring& problem) {
    UniqueFd file(::openat(folder, path.filename().c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0) {
        problem = failureText(path, L"is a symbolic link");
        return {};
    }
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || !ownedByUserOrRoot(info)) {
        problem = quoted(path) + L" is not a regular file of this account";
        return {};
    }
    if ((info.st_mode & 077) != 0 && (info.st_uid != ::geteuid() || ::fchmod(file.get(), 0600) != 0)) {
        problem = quoted(path) + L" is open to other accounts";
        return {};
    }
    return file;
}

}  // namespace

fs::path ProcessMutex::lockFilePath(std::wstring_view name) {
    std::string file = wideToUtf8(name);
    file += kLockSuffix;
    return privateFolderPath() / file;
}

bool ProcessMutex::isHeldIn(int folder) {
    const int listFd = ::dup(folder);
    if (listFd < 0)
        return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> list(::fdopendir(listFd), ::closedir);
    if (!list) {
        ::close(listFd);
        return false;
    }
    while (const struct dirent* entry = ::readdir(list.get())) {
        if (!std::string_view(entry->d_name).ends_with(kLockSuffix))
            continue;
        const UniqueFd lock(::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!lock || ::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // An open-file-description query conflicts with every record lock on the file, this
        // process's own included.
        struct flock query {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        query.l_start = 0;
        query.l_len = 1;
        if (::fcntl(lock.get(), F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK)
            return true;
    }
    return false;
}

bool ProcessMutex::acquire(std::wstring_view name, std::chrono::milliseconds startWait) {
    close();
    failure_.clear();
    std::wstring problem;
    UniqueFd fd;
    if (const UniqueFd folder = openPrivateFolder(true, problem))
        fd = openLockFile(folder.get(), lockFilePath(name), problem);
    // No second place: a lock elsewhere would let two instances of this user both count as first.
    if (!fd) {
        failure_ = L"Cannot take the single-instance lock: " + problem;
        logWarning(failure_);
        return false;
    }

    if (lockRange(fd.get(), F_WRLCK, 0, 2)) {
        file_ = std::move(fd);
        return true;
    }
    // Another instance runs: wait until it has finished starting (byte 1), then let go at once.
    const auto deadline = std::chrono::steady_clock::now() + startWait;
    while (!lockRange(fd.get(), F_WRLCK, 1, 1)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            logWarning(L"The first instance did not finish starting within " +
                       std::to_wstring(startWait.count()) + L" ms; going on as a later one");
            return false;
        }
        std::this_thread::sleep_for(kStartPoll);
    }
    lockRange(fd.get(), F_UNLCK, 1, 1);
    return false;
}

void ProcessMutex::releaseWaiters() {
    if (file_)
        lockRange(file_.get(), F_UNLCK, 1, 1);
}

}  // namespace qm

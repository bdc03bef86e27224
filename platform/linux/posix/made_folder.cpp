#include "platform/linux/posix/made_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the open folder holds nothing (1, else 0); -1 when it cannot be read (errno set). Read
// through the folder's own descriptor, which is then wound back: no second open, nothing allocated.
int emptiness(int folder) {
    alignas(dirent64) char buffer[1024];
    int empty = 1;
    long read = 0;
    while (empty == 1 && (read = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                empty = 0;
            at += entry->d_reclen;
        }
    }
    const int number = errno;
    if (::lseek(folder, 0, SEEK_SET) != 0)
        return -1;
    errno = number;
    return read < 0 ? -1 : empty;
}

// Whether the descriptor is the folder just made at `name`; -1 when that cannot be told (errno set).
int isTheOneMade(int parent, const std::string& name, int folder) {
    struct stat held {};
    struct stat named {};
    if (::fstat(folder, &held) != 0)
        return -1;
    if (held.st_uid != ::geteuid() || ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(named, held))
        return 0;
    // A folder of ours someone holds locked is in use (a run's private folder), never one just made.
    if (::flock(folder, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? 0 : -1;
    ::flock(folder, LOCK_UN);
    return emptiness(folder);
}

}  // namespace

UniqueFd makeFolderAt(int parent, const std::string& name, mode_t mode, int& error) {
    // Closed to all but its owner until it has its mode; sticky from the start when it is meant to be.
    if (::mkdirat(parent, name.c_str(), mode & (S_ISVTX | S_IRWXU)) != 0) {
        error = errno;
        return {};
    }
    UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        error = errno;
        if (error == ELOOP || error == ENOTDIR || error == ENOENT) {
            error = EEXIST;
        } else {
            // Only an empty folder goes: never anything another account put there meanwhile.
            ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        }
        return {};
    }
    const int made = isTheOneMade(parent, name, folder.get());
    if (made == 0) {
        error = EEXIST;
        return {};
    }
    // The mode is exactly the one meant: the set-group-ID bit a parent passes on is dropped too.
    if (made < 0 || ::fchmod(folder.get(), mode & 07777) != 0) {
        error = errno;
        folder.reset();
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        return {};
    }
    return folder;
}

}  // namespace qm

#include "platform/linux/posix/made_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace qm {

namespace {

// The mode a folder has from its making until the call that made it gives it its own: sticky, and
// closed to everyone, its owner included, except for reading and searching. Nothing of ours carries
// the sticky bit without its owner's write bit, and no other account can set bits on a folder of
// ours: a folder found with it has never been given a mode, so nothing was ever put in it or taken
// from it by anyone but root.
constexpr mode_t kUnusedMode = S_ISVTX | S_IRUSR | S_IXUSR;

// The names a folder is made under before it gets its own. A few fixed ones first, so that what a
// stopped call leaves is found by the next one in the same folder instead of piling up; then random
// ones, so that another account holding the fixed names in a sticky folder stops nothing.
constexpr std::string_view kTemporaryStart = ".qm-making-";
constexpr int kFixedNames = 4;
constexpr int kNames = 8;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isUnused(const struct stat& info) {
    // umask may have taken the owner's bits; a set-group-ID parent passes its bit on.
    const mode_t bits = info.st_mode & 07777 & ~S_ISGID;
    return S_ISDIR(info.st_mode) && (bits & S_ISVTX) != 0 && (bits & ~kUnusedMode) == 0;
}

bool nameLeadsTo(int parent, const std::string& name, const struct stat& held) {
    struct stat named {};
    return ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, held);
}

// Removes the empty folder at `name` while the name still leads to it: never anything put there since.
void removeIfStill(int parent, const std::string& name, const struct stat& held) {
    if (nameLeadsTo(parent, name, held))
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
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

// The temporary name of the given attempt; empty when no random one can be drawn (errno set).
std::string temporaryName(int attempt) {
    std::string name(kTemporaryStart);
    if (attempt < kFixedNames) {
        name += static_cast<char>('0' + attempt);
        return name;
    }
    std::array<unsigned char, 8> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return {};
    for (const unsigned char byte : bytes) {
        std::array<char, 3> hex{};
        std::snprintf(hex.data(), hex.size(), "%02x", byte);
        name += hex.data();
    }
    return name;
}

// The unused folder at `temporary`, made now or left by a call stopped before it gave the folder a
// mode, held locked so that no other call takes it too; its status in `info`. Empty with `error` 0
// when the name holds anything else (another account's, a link, a folder in use or given a mode),
// with `error` set when a call failed.
UniqueFd openUnused(int parent, const std::string& temporary, struct stat& info, int& error) {
    error = 0;
    for (bool again = true;; again = false) {
        const bool made = ::mkdirat(parent, temporary.c_str(), kUnusedMode) == 0;
        if (!made && errno != EEXIST) {
            error = errno;
            return {};
        }
        UniqueFd folder(::openat(parent, temporary.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) {
            if (made && errno != ENOENT && errno != ELOOP && errno != ENOTDIR) {
                error = errno;
                ::unlinkat(parent, temporary.c_str(), AT_REMOVEDIR);
            }
            return {};
        }
        if (::fstat(folder.get(), &info) != 0) {
            error = errno;
            if (made)
                ::unlinkat(parent, temporary.c_str(), AT_REMOVEDIR);
            return {};
        }
        if (info.st_uid != ::geteuid() || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
            return {};
        if (isUnused(info))
            return folder;
        // Ours, with a mode, and nobody's at work in it: left by a call stopped before the rename,
        // or an older folder moved here. Never taken for one made; gone when empty, and the name
        // is tried once more.
        if (!again)
            return {};
        removeIfStill(parent, temporary, info);
    }
}

// Gives the unused folder `folder` at `temporary` its mode, then its name. 1 when it is at `name`
// with exactly `mode`; 0 when it is not (`error` EEXIST when something stands at `name`); -1 when a
// call failed (`error` set).
int giveModeAndName(int parent, const std::string& temporary, const std::string& name, int folder,
                    const struct stat& unused, mode_t mode, int& error) {
    error = 0;
    // Still closed to everyone but root: nothing can enter it between this look and the mode.
    const int empty = emptiness(folder);
    if (empty != 1) {
        error = empty < 0 ? errno : 0;
        return empty < 0 ? -1 : 0;
    }
    // The mode is exactly the one meant: the set-group-ID bit a parent passes on is dropped too.
    if (::fchmod(folder, mode & 07777) != 0) {
        error = errno;
        removeIfStill(parent, temporary, unused);
        return -1;
    }
    // Made by this call only with the mode this call set, seen once it is set: another call that
    // changed it meanwhile took it for its own.
    struct stat held {};
    if (::fstat(folder, &held) != 0) {
        error = errno;
        return -1;
    }
    if ((held.st_mode & 07777) != (mode & 07777) || !nameLeadsTo(parent, temporary, held))
        return 0;
    int renamed = ::renameat2(parent, temporary.c_str(), parent, name.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL) {
        // A file system without the flag (NFS): the name is looked at first. A rename replaces only an
        // empty folder put there since, which it never enters.
        struct stat named {};
        renamed = ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
                      ? (errno = EEXIST, -1)
                      : ::renameat(parent, temporary.c_str(), parent, name.c_str());
        if (renamed != 0 && (errno == ENOTEMPTY || errno == ENOTDIR || errno == EISDIR))
            errno = EEXIST;
    }
    if (renamed != 0) {
        const int number = errno;
        removeIfStill(parent, temporary, held);
        if (number == ENOENT)
            return 0;
        error = number;
        return number == EEXIST ? 0 : -1;
    }
    // What stood at the temporary name at the rename is at `name` now: ours only if it is this one.
    if (!nameLeadsTo(parent, name, held)) {
        error = EEXIST;
        return 0;
    }
    return 1;
}

}  // namespace

UniqueFd makeFolderAt(int parent, const std::string& name, mode_t mode, int& error) {
    struct stat found {};
    if (::fstatat(parent, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) {
        error = EEXIST;
        return {};
    }
    if (errno != ENOENT) {
        error = errno;
        return {};
    }
    for (int attempt = 0; attempt < kNames; ++attempt) {
        const std::string temporary = temporaryName(attempt);
        if (temporary.empty()) {
            error = errno;
            return {};
        }
        struct stat unused {};
        UniqueFd folder = openUnused(parent, temporary, unused, error);
        if (!folder) {
            if (error != 0)
                return {};
            continue;
        }
        const int given = giveModeAndName(parent, temporary, name, folder.get(), unused, mode, error);
        if (given == 1) {
            ::flock(folder.get(), LOCK_UN);
            return folder;
        }
        if (given < 0 || error == EEXIST)
            return {};
    }
    // Every name tried was taken or changed under this call.
    error = EBUSY;
    return {};
}

bool givePlaceMode(int folder, mode_t mode, int& error) {
    struct stat info {};
    if (::fstat(folder, &info) != 0) {
        error = errno;
        return false;
    }
    // Only opened as far as the place's mode, never closed: what others could do in it while it was
    // open is not undone by closing it now, and a walk must not trust it for that.
    const mode_t found = info.st_mode & 07777;
    if (info.st_uid != ::geteuid() || found == (mode & 07777) || (found & ~mode) != 0)
        return true;
    if (::fchmod(folder, mode & 07777) != 0) {
        error = errno;
        return false;
    }
    return true;
}

}  // namespace qm

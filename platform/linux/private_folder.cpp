#include "platform/linux/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/root_prefix.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace fs = boost::filesystem;

namespace {

std::wstring quoted(const fs::path& path) {
    return L"'" + utf8ToWide(path.string()) + L"'";
}

// Only this user (and root) can change what this says, so every instance reads the same answer.
bool homeIsPrivate(const fs::path& home) {
    struct stat info {};
    return ::stat(home.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 022) == 0;
}

// True when a lock file in `folder` has its first byte locked by any process, this one included: the
// query is an open-file-description lock, which conflicts with every record lock on the file. Only a
// folder of this user that nobody else may enter counts, so no other account can steer the choice.
bool lockIsHeldIn(const fs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return false;
    const int listFd = ::dup(fd.get());
    if (listFd < 0)
        return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> list(::fdopendir(listFd), ::closedir);
    if (!list) {
        ::close(listFd);
        return false;
    }
    constexpr std::string_view kLockSuffix = ".lock";
    while (const struct dirent* entry = ::readdir(list.get())) {
        const std::string_view entryName = entry->d_name;
        if (!entryName.ends_with(kLockSuffix))
            continue;
        const UniqueFd lock(
            ::openat(fd.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!lock || ::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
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

}  // namespace

fs::path privateFolderPath() {
    const fs::path home = homeFolder(Paths::get());
    const fs::path inTmp = rootedText("/tmp/.quillmarsh-") + std::to_string(::geteuid());
    // An instance that locked in "/tmp" before the home folder came into being (a run may make it)
    // stays the one every later instance finds, until it ends.
    if (homeIsPrivate(home) && !lockIsHeldIn(inTmp))
        return home / ".quillmarsh";
    return inTmp;
}

UniqueFd openPrivateFolder(bool create, std::wstring& problem) {
    const fs::path path = privateFolderPath();
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = quoted(path) + L": " + utf8ToWide(std::strerror(errno));
        return {};
    }
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) != 0) {
        const int number = errno;
        problem = quoted(path) + L": " +
                  (number == ELOOP || number == ENOTDIR ? std::wstring(L"not a folder (another account's?)")
                                                        : utf8ToWide(std::strerror(number)));
        return {};
    }
    // Root could enter anyone's folder: another account's stays theirs, whatever its mode.
    if (info.st_uid != ::geteuid()) {
        problem = quoted(path) + L" belongs to another account";
        return {};
    }
    if ((info.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0) {
        problem = quoted(path) + L": " + utf8ToWide(std::strerror(errno));
        return {};
    }
    return folder;
}

}  // namespace qm

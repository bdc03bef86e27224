#include "platform/linux/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/process_mutex.h"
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

// Only a folder of this user that nobody else may enter counts, so no other account can steer the
// choice by holding a lock there.
bool lockIsHeldIn(const fs::path& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    return fd && ::fstat(fd.get(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0 &&
           ProcessMutex::isHeldIn(fd.get());
}

}  // namespace

fs::path privateFolderPath() {
    const fs::path home = homeFolder(Paths::get());
    const fs::path inTmp = rootedText("/tmp/.quillmarsh-") + std::to_string(::geteuid());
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

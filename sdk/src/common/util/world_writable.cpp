#include "sdk/src/common/util/world_writable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace fs = boost::filesystem;
using boost::system::error_code;

namespace {

error_code lastError() {
    return error_code(errno, boost::system::system_category());
}

// A trailing "/" would make the kernel follow a final symbolic link despite O_NOFOLLOW.
std::string withoutTrailingSeparator(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Adds 0777 to the mode of what fd refers to. An O_PATH descriptor cannot be given to fchmod; its
// /proc/self/fd entry names the very same inode, so the change still cannot be redirected.
void addAllPermissions(int fd, const struct stat& st, error_code& error) {
    if ((st.st_mode & 0777) == 0777 || (!S_ISDIR(st.st_mode) && st.st_nlink > 1))
        return;
    const mode_t mode = (st.st_mode & 07777) | 0777;
    if (::fchmod(fd, mode) == 0)
        return;
    if (errno != EBADF) {
        error = lastError();
        return;
    }
    char procPath[40];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (::chmod(procPath, mode) != 0)
        error = lastError();
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// entry: an O_PATH descriptor opened without following a final link.
void makeEntryWorldWritable(const UniqueFd& entry, const fs::path& shown, error_code& error,
                            const WorldWritableSkip& skip) {
    struct stat st {};
    if (::fstat(entry.get(), &st) != 0) {
        error = lastError();
        return;
    }
    if (S_ISLNK(st.st_mode))
        return;
    if (skip && skip(shown, S_ISDIR(st.st_mode)))
        return;
    addAllPermissions(entry.get(), st, error);
    if (error || !S_ISDIR(st.st_mode))
        return;

    UniqueFd listing(::openat(entry.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) {
        error = lastError();
        return;
    }
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listing.get()));
    if (!dir) {
        error = lastError();
        return;
    }
    listing.release();  // the DIR owns it now
    const int dirFd = ::dirfd(dir.get());
    while (true) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0)
                error = lastError();
            return;
        }
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        UniqueFd child(::openat(dirFd, item->d_name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!child) {
            error = lastError();
            return;
        }
        makeEntryWorldWritable(child, shown / item->d_name, error, skip);
        if (error)
            return;
    }
}

}  // namespace

void makeWorldWritable(const fs::path& path) {
    error_code error;
    makeWorldWritableQuiet(path, error);
    if (error)
        logWarning(L"Could not set permissions on '" + utf8ToWide(path.string()) + L"': " +
                   utf8ToWide(error.message()));
}

void makeWorldWritableQuiet(const fs::path& path, error_code& error) {
    error.clear();
    UniqueFd fd(::open(withoutTrailingSeparator(path).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        error = lastError();
        return;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = lastError();
        return;
    }
    if (S_ISLNK(st.st_mode))
        return;
    addAllPermissions(fd.get(), st, error);
}

void makeWorldWritableQuiet(int fd, error_code& error) {
    error.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = lastError();
        return;
    }
    if (S_ISLNK(st.st_mode))
        return;
    addAllPermissions(fd, st, error);
}

void makeWorldWritableRecursive(const fs::path& path, error_code& error, const WorldWritableSkip& skip) {
    error.clear();
    UniqueFd fd(::open(withoutTrailingSeparator(path).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        error = lastError();
        return;
    }
    makeEntryWorldWritable(fd, path, error, skip);
}

void makeWorldWritableRecursiveAt(int parent, const std::string& name, const fs::path& shown,
                                  error_code& error, const WorldWritableSkip& skip) {
    error.clear();
    UniqueFd fd(::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        error = lastError();
        return;
    }
    makeEntryWorldWritable(fd, shown, error, skip);
}

}  // namespace qm

#include "sdk/src/common/util/copy_recursive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/posix/made_folder.h"
#include "platform/linux/posix/unique_fd.h"

namespace qm {
namespace fs = boost::filesystem;
using boost::system::error_code;

// Every step works relative to open folder descriptors and never follows a symbolic link, so a link
// planted in a shared folder (on either side) cannot redirect what is read or written.
namespace {

error_code errorOf(int value) {
    return error_code(value, boost::system::system_category());
}
error_code lastError() {
    return errorOf(errno);
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

class TreeCopier {
  public:
    TreeCopier(bool skipExisting, mode_t modeMask)
        : skipExisting_(skipExisting), modeMask_(modeMask), buffer_(128 * 1024) {}

    // Copies the entry sourceName of sourceDir (an open folder) to targetName of targetDir.
    error_code copyEntry(int sourceDir, const char* sourceName, int targetDir, const char* targetName) {
        struct stat st {};
        if (::fstatat(sourceDir, sourceName, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return lastError();
        if (S_ISLNK(st.st_mode))
            return copyLink(sourceDir, sourceName, st, targetDir, targetName);
        if (S_ISREG(st.st_mode))
            return copyFile(sourceDir, sourceName, targetDir, targetName);
        if (S_ISDIR(st.st_mode))
            return copyFolder(sourceDir, sourceName, st, targetDir, targetName);
        return errorOf(ENOTSUP);
    }

    error_code copyFile(int sourceDir, const char* sourceName, int targetDir, const char* targetName) {
        // Without waiting: a fifo put in the file's place since its check would block the open.
        UniqueFd in(::openat(sourceDir, sourceName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!in)
            return lastError();
        struct stat st {};
        if (::fstat(in.get(), &st) != 0)
            return lastError();
        if (!S_ISREG(st.st_mode))
            return errorOf(ENOTSUP);
        const mode_t mode = st.st_mode & modeMask_;
        UniqueFd out(
            ::openat(targetDir, targetName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!out) {
            if (errno == EEXIST && skipExisting_)
                return {};
            return lastError();
        }
        error_code error = pump(in.get(), out.get());
        if (!error && ::fchmod(out.get(), mode) != 0)
            error = lastError();
        if (error)
            ::unlinkat(targetDir, targetName, 0);  // no half-written file is left behind
        return error;
    }

    // Copies what the open folder source holds into the open folder target.
    error_code copyInto(UniqueFd source, int target) { return copyContents(std::move(source), target); }

  private:
    error_code copyLink(int sourceDir, const char* sourceName, const struct stat& st, int targetDir,
                        const char* targetName) {
        // Link targets are short; PATH_MAX bounds what the kernel returns anyway.
        std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 1 + 4096, '\0');
        const ssize_t n = ::readlinkat(sourceDir, sourceName, text.data(), text.size());
        if (n < 0)
            return lastError();
        text.resize(static_cast<std::size_t>(n));
        if (::symlinkat(text.c_str(), targetDir, targetName) != 0) {
            if (errno == EEXIST && skipExisting_)
                return {};
            return lastError();
        }
        return {};
    }

    error_code copyFolder(int sourceDir, const char* sourceName, const struct stat& st, int targetDir,
                          const char* targetName) {
        int number = 0;
        // Its own mode from the start, with what its owner needs to fill it: a copy stopped midway
        // leaves no folder closed to those meant to read it.
        const mode_t mode = st.st_mode & modeMask_;
        UniqueFd target = makeFolderAt(targetDir, targetName, mode | S_IRWXU, number);
        const bool created = static_cast<bool>(target);
        if (!created && number != EEXIST)
            return errorOf(number);
        // An existing target must be a real folder: merging goes into it, never through a link.
        if (!created)
            target.reset(::openat(targetDir, targetName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target)
            return errno == ELOOP ? errorOf(EEXIST) : lastError();
        UniqueFd source(::openat(sourceDir, sourceName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!source)
            return lastError();
        if (error_code error = copyContents(std::move(source), target.get()))
            return error;
        // The owner's bits last, so a read-only source folder can still be filled.
        if (created && (mode & S_IRWXU) != S_IRWXU && ::fchmod(target.get(), mode) != 0)
            return lastError();
        return {};
    }

    error_code copyContents(UniqueFd source, int target) {
        std::unique_ptr<DIR, DirCloser> dir(::fdopendir(source.get()));
        if (!dir)
            return lastError();
        source.release();
        while (true) {
            errno = 0;
            const dirent* item = ::readdir(dir.get());
            if (!item)
                return errno != 0 ? lastError() : error_code();
            if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
                continue;
            if (error_code error = copyEntry(::dirfd(dir.get()), item->d_name, target, item->d_name))
                return error;
        }
    }

    error_code pump(int in, int out) {
        while (true) {
            const ssize_t n = ::read(in, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return lastError();
            if (n == 0)
                return {};
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out, buffer_.data() + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    return lastError();
                done += w;
            }
        }
    }

    bool skipExisting_;
    mode_t modeMask_;
    std::vector<char> buffer_;
};

// The folder a path lies in, opened for *at calls ("." for a bare name).
UniqueFd openParent(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return UniqueFd(::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::string lastName(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return fs::path(text).filename().string();
}

fs::path withoutTrailingSeparator(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return fs::path(text);
}

}  // namespace

void copyRecursiveAt(int sourceParent, const std::string& sourceName, int targetParent,
                     const std::string& targetName, error_code& error, bool skipExisting, mode_t modeMask) {
    error.clear();
    struct stat st {};
    if (::fstatat(sourceParent, sourceName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = lastError();
        return;
    }
    int toParent = targetParent;
    std::string toName = targetName;
    UniqueFd folder;
    if (S_ISREG(st.st_mode)) {
        // A file copied onto an existing folder goes into it, under its own name.
        folder.reset(
            ::openat(targetParent, targetName.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder) {
            toParent = folder.get();
            toName = sourceName;
        }
    }
    TreeCopier copier(skipExisting, modeMask & 0777);
    error = copier.copyEntry(sourceParent, sourceName.c_str(), toParent, toName.c_str());
}

void copyFolderContentsAt(int source, int target, error_code& error, mode_t modeMask) {
    error.clear();
    // A reading of its own, from the start, whatever the caller read through its descriptor.
    UniqueFd from(::openat(source, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!from) {
        error = lastError();
        return;
    }
    TreeCopier copier(false, modeMask & 0777);
    error = copier.copyInto(std::move(from), target);
}

void copyRecursive(const fs::path& source, const fs::path& target, error_code& error, bool skipExisting) {
    error.clear();
    const fs::path from = withoutTrailingSeparator(source);
    const fs::path to = withoutTrailingSeparator(target);
    const UniqueFd fromParent = openParent(from);
    if (!fromParent) {
        error = lastError();
        return;
    }
    const UniqueFd toParent = openParent(to);
    if (!toParent) {
        error = lastError();
        return;
    }
    copyRecursiveAt(fromParent.get(), lastName(from), toParent.get(), lastName(to), error, skipExisting);
}

}  // namespace qm

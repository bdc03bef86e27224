#include "sdk/src/common/util/world_writable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace fs = boost::filesystem;
using boost::system::error_code;

namespace {

WorldWritableListingHook& listingHook() {
    static WorldWritableListingHook hook;
    return hook;
}

// An entry removed after it was listed, or a folder removed after it was opened.
bool vanished(const error_code& error) {
    return error == error_code(ENOENT, boost::system::system_category());
}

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

using DirPointer = std::unique_ptr<DIR, DirCloser>;

// A folder's listing, opened from an O_PATH descriptor of it.
DirPointer openListing(int folder, error_code& error) {
    UniqueFd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) {
        error = lastError();
        return {};
    }
    DirPointer dir(::fdopendir(listing.get()));
    if (!dir) {
        error = lastError();
        return {};
    }
    listing.release();  // the DIR owns it now
    return dir;
}

// One walk over a tree. It holds one open listing per level it is in, never more than
// kWorldWritableMaxDepth of them, and extends and trims one path as it goes, so a tree costs time
// in proportion to its entries and descriptors and memory in proportion to the depth cap.
class TreeWalk {
  public:
    TreeWalk(fs::path shown, const WorldWritableSkip& skip) : path_(std::move(shown)), skip_(skip) {}

    // entry: an O_PATH descriptor of the tree's top, opened without following a final link.
    void run(const UniqueFd& entry, error_code& error) {
        DirPointer listing = visit(entry, 0, error);
        if (!listing)
            return;
        levels_.push_back(std::move(listing));
        while (!levels_.empty()) {
            DIR* const dir = levels_.back().get();
            errno = 0;
            const dirent* item = ::readdir(dir);
            if (!item) {
                if (errno != 0) {
                    error = lastError();
                    return;
                }
                levels_.pop_back();
                if (!levels_.empty())
                    path_.remove_filename();
                continue;
            }
            if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
                continue;
            if (const WorldWritableListingHook& hook = listingHook())
                hook(::dirfd(dir), item->d_name);
            path_ /= item->d_name;
            const UniqueFd child(::openat(::dirfd(dir), item->d_name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
            DirPointer below;
            if (child)
                below = visit(child, levels_.size(), error);
            else
                error = lastError();
            if (vanished(error)) {
                // Whatever stands under that name now was not listed; the walk goes on with the rest.
                logWarning(L"Could not set permissions on '" + utf8ToWide(path_.string()) + L"': " +
                           utf8ToWide(error.message()));
                error.clear();
            }
            if (error)
                return;
            if (below)
                levels_.push_back(std::move(below));
            else
                path_.remove_filename();
        }
    }

  private:
    // Changes one entry at `depth` levels below the top; gives its listing when the walk is to go
    // into it.
    DirPointer visit(const UniqueFd& entry, std::size_t depth, error_code& error) {
        struct stat st {};
        if (::fstat(entry.get(), &st) != 0) {
            error = lastError();
            return {};
        }
        if (S_ISLNK(st.st_mode))
            return {};
        const bool isFolder = S_ISDIR(st.st_mode);
        if (skip_ && skip_(path_, entry.get(), isFolder))
            return {};
        addAllPermissions(entry.get(), st, error);
        if (error || !isFolder)
            return {};
        if (depth == kWorldWritableMaxDepth) {
            // Said once: a planted chain can hold many such folders.
            if (!capLogged_)
                logWarning(L"Not setting permissions below '" + utf8ToWide(path_.string()) + L"': it lies " +
                           std::to_wstring(depth) + L" folders deep");
            capLogged_ = true;
            return {};
        }
        return openListing(entry.get(), error);
    }

    fs::path path_;
    const WorldWritableSkip& skip_;
    std::vector<DirPointer> levels_;
    bool capLogged_ = false;
};

}  // namespace

void setWorldWritableListingHook(WorldWritableListingHook hook) {
    listingHook() = std::move(hook);
}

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
    TreeWalk(path, skip).run(fd, error);
}

void makeWorldWritableRecursiveAt(int parent, const std::string& name, const fs::path& shown,
                                  error_code& error, const WorldWritableSkip& skip) {
    error.clear();
    UniqueFd fd(::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        error = lastError();
        return;
    }
    TreeWalk(shown, skip).run(fd, error);
}

}  // namespace qm

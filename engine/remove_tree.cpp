#include "engine/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

namespace {

using boost::system::error_code;

error_code errnoCode(int error) {
    return error_code(error, boost::system::system_category());
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// The names in a folder, read before anything in it is removed.
bool listFolder(int folder, std::vector<std::string>& names, error_code& error) {
    UniqueFd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) {
        error = errnoCode(errno);
        return false;
    }
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listing.get()));
    if (!dir) {
        error = errnoCode(errno);
        return false;
    }
    listing.release();  // the DIR owns it now
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0) {
                error = errnoCode(errno);
                return false;
            }
            return true;
        }
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
            names.emplace_back(item->d_name);
        }
    }
}

void removeAt(int parent, const char* name, error_code& error) {
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) {
        return;
    }
    const int unlinkError = errno;
    struct stat st {};
    if ((unlinkError != EISDIR && unlinkError != EPERM) ||
        ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        error = errnoCode(unlinkError);
        return;
    }
    UniqueFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        error = errnoCode(errno);
        return;
    }
    std::vector<std::string> names;
    if (!listFolder(folder.get(), names, error)) {
        return;
    }
    for (const std::string& child : names) {
        removeAt(folder.get(), child.c_str(), error);
        if (error) {
            return;
        }
    }
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        error = errnoCode(errno);
    }
}

}  // namespace

void removeTree(const boost::filesystem::path& path, error_code& error) {
    error.clear();
    // "a/b/" and "a/b/." name a/b: remove that entry of a, not whatever a trailing "/" resolves to.
    boost::filesystem::path target = path.lexically_normal();
    while (target.has_parent_path() && (target.filename() == "." || target.filename().empty())) {
        target = target.parent_path();
    }
    const std::string name = target.filename().string();
    if (name.empty() || name == "/" || name == "..") {
        error = errnoCode(EINVAL);
        return;
    }
    const boost::filesystem::path parentPath = target.has_parent_path() ? target.parent_path() : ".";
    UniqueFd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) {
        if (errno != ENOENT) {
            error = errnoCode(errno);
        }
        return;
    }
    removeAt(parent.get(), name.c_str(), error);
}

void removeTreeAt(int parent, const std::string& name, error_code& error) {
    error.clear();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        error = errnoCode(EINVAL);
        return;
    }
    removeAt(parent, name.c_str(), error);
}

}  // namespace qm

/*
 * Makes and removes folder chains one level at a time, each step relative to an open descriptor,
 * so neither the length of a path nor the number of open descriptors grows with the depth. Going
 * down replaces the current descriptor with that of the next folder; removal comes back up through
 * "..". Making and listing report errors by throwing, while removal gives up quietly.
 */
#include "tests/support/folder_chain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/linux/posix/unique_fd.h"

namespace qm::test {

namespace fs = boost::filesystem;

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// Removes every entry of the open folder but `keep`; plain files only are expected.
void removeFilesBut(int folder, const std::string& keep) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so the listing gets
    // one of its own and the caller's stays open.
    const int listing = ::openat(folder, ".", kFolderFlags);
    if (listing < 0)
        return;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listing));
    if (!dir) {
        ::close(listing);
        return;
    }
    // Collected before anything is unlinked, so the removals cannot disturb the listing still
    // being read.
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(dir.get()))
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0 &&
            item->d_name != keep)
            names.emplace_back(item->d_name);
    for (const std::string& name : names)
        ::unlinkat(folder, name.c_str(), 0);
}

}  // namespace

void makeFolderChain(const fs::path& folder, const std::string& name, std::size_t depth, mode_t mode,
                     std::optional<uid_t> owner) {
    UniqueFd at(::open(folder.c_str(), kFolderFlags));
    if (!at)
        fail("open the chain's folder");
    for (std::size_t level = 0; level < depth; ++level) {
        if (::mkdirat(at.get(), name.c_str(), mode) != 0)
            fail("make a chain folder");
        // mkdirat applies the umask, so the mode is set again through the descriptor: 0777 under a
        // umask of 022 would otherwise end as 0755.
        UniqueFd next(::openat(at.get(), name.c_str(), kFolderFlags));
        if (!next || ::fchmod(next.get(), mode) != 0)
            fail("open a chain folder");
        if (owner && ::fchown(next.get(), *owner, *owner) != 0)
            fail("give a chain folder away");
        at = std::move(next);
    }
}

fs::path folderChainPath(const fs::path& folder, const std::string& name, std::size_t depth) {
    fs::path path = folder;
    for (std::size_t level = 0; level < depth; ++level)
        path /= name;
    return path;
}

void removeFolderChain(const fs::path& folder, const std::string& name) noexcept {
    const UniqueFd parent(::open(folder.c_str(), kFolderFlags));
    if (!parent)
        return;
    // Down to the deepest folder with one descriptor, then back up through "..", removing the folder
    // just left. Nobody else changes a test's chain meanwhile.
    UniqueFd at(::openat(parent.get(), name.c_str(), kFolderFlags));
    std::size_t depth = 0;
    // Ends at the first level without a folder of that name. depth counts the steps below
    // folder/name, so a chain of 3 folders leaves it at 2.
    while (at) {
        removeFilesBut(at.get(), name);
        UniqueFd next(::openat(at.get(), name.c_str(), kFolderFlags));
        if (!next)
            break;
        at = std::move(next);
        ++depth;
    }
    // With 3 folders this removes the third and then the second; the first is removed through
    // parent afterwards. An early return leaves the remaining levels in place.
    for (; at && depth > 0; --depth) {
        // The argument is evaluated before reset runs, so ".." is still looked up from the folder
        // being left.
        at.reset(::openat(at.get(), "..", kFolderFlags));
        if (!at || ::unlinkat(at.get(), name.c_str(), AT_REMOVEDIR) != 0)
            return;
    }
    ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
}

std::vector<std::string> listingOrder(const fs::path& folder) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        fail("list a folder");
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(dir.get()))
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.emplace_back(item->d_name);
    return names;
}

}  // namespace qm::test

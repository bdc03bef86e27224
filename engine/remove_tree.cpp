#include "engine/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

namespace {

using boost::system::error_code;

RemoveTreeStepHook& stepHook() {
    static RemoveTreeStepHook hook;
    return hook;
}

class RemoveTreeCategory final : public boost::system::error_category {
  public:
    const char* name() const noexcept override { return "remove tree"; }
    std::string message(int value) const override {
        switch (value) {
            case kRemoveTreeFolderMoved:
                return "Folder was moved elsewhere while it was being deleted";
            case kRemoveTreeNotExpected:
                return "Another folder stands at its name";
            default:
                return "Unknown error";
        }
    }
};

error_code errnoCode(int error) {
    return error_code(error, boost::system::system_category());
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// Removes an entry that is not a folder: true when it is gone (or was never there), or when the
// removal failed (error says why); false for a folder, which is left for the walk.
bool unlinkEntry(int folder, const std::string& name, error_code& error) {
    error.clear();
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT)
        return true;
    const int unlinkError = errno;
    struct stat st {};
    if ((unlinkError == EISDIR || unlinkError == EPERM) &&
        ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return false;
    error = errnoCode(unlinkError);
    return true;
}

// How many names of a chain an error text shows at each end.
constexpr std::size_t kShownNamesAtEachEnd = 3;

// One folder the walk went into: its identity, checked when the walk climbs back into it from a
// folder below, and where its subfolders still to be removed begin in the walk's list of names.
struct Level {
    dev_t device;
    ino_t inode;
    std::size_t firstPending;
};

class TreeRemoval {
  public:
    TreeRemoval(int parent, std::string name) : parent_(parent) { names_.push_back(std::move(name)); }

    // The entry is a folder (its unlink said so): empties it and removes it. With `expected`, only
    // while the folder opened at the name is that one.
    void run(error_code& error, const struct stat* expected = nullptr) {
        UniqueFd here = openFolder(parent_, names_.front(), error);
        if (!here) {
            if (expected && (error == errnoCode(ELOOP) || error == errnoCode(ENOTDIR)))
                error = error_code(kRemoveTreeNotExpected, removeTreeCategory());
            else if (error == errnoCode(ENOENT))
                error.clear();
            return;
        }
        if (expected) {
            struct stat st {};
            if (::fstat(here.get(), &st) != 0) {
                error = errnoCode(errno);
                return;
            }
            if (st.st_dev != expected->st_dev || st.st_ino != expected->st_ino) {
                error = error_code(kRemoveTreeNotExpected, removeTreeCategory());
                return;
            }
        }
        if (!enter(here.get(), error))
            return;
        for (;;) {
            if (pending_.size() > levels_.back().firstPending) {
                std::string child = std::move(pending_.back());
                pending_.pop_back();
                UniqueFd next = openFolder(here.get(), child, error);
                if (!next) {
                    // Gone, or swapped for a link or a file since it was listed: what stands
                    // there now is removed itself, never followed.
                    if (error == errnoCode(ELOOP) || error == errnoCode(ENOTDIR))
                        unlinkEntry(here.get(), child, error);
                    if (error == errnoCode(ENOENT))
                        error.clear();
                    if (error) {
                        failAt(child);
                        return;
                    }
                    continue;
                }
                names_.push_back(std::move(child));
                here = std::move(next);
                if (!enter(here.get(), error))
                    return;
                continue;
            }
            if (levels_.size() == 1) {
                here.reset();
                if (::unlinkat(parent_, names_.front().c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                    error = errnoCode(errno);
                    failAt({});
                }
                return;
            }
            if (!climb(here, error))
                return;
        }
    }

    // Where the walk stopped, below the removed entry; set after a failure.
    const std::string& failedAt() const { return failedAt_; }

  private:
    static UniqueFd openFolder(int parent, const std::string& name, error_code& error) {
        UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd)
            error = errnoCode(errno);
        return fd;
    }

    // Records the folder just opened as the deepest level, lists it, removes everything in it but
    // its subfolders and keeps their names for later.
    bool enter(int folder, error_code& error) {
        struct stat st {};
        if (::fstat(folder, &st) != 0) {
            error = errnoCode(errno);
            failAt({});
            return false;
        }
        const std::size_t first = pending_.size();
        levels_.push_back(Level{st.st_dev, st.st_ino, first});
        if (!list(folder, error)) {
            failAt({});
            return false;
        }
        std::size_t kept = first;
        for (std::size_t i = first; i < pending_.size(); ++i) {
            if (!subfolders_[i - first]) {
                if (unlinkEntry(folder, pending_[i], error)) {
                    if (error) {
                        failAt(pending_[i]);
                        return false;
                    }
                    continue;
                }
            }
            if (kept != i)
                pending_[kept] = std::move(pending_[i]);
            ++kept;
        }
        pending_.resize(kept);
        subfolders_.clear();
        step(folder);
        return true;
    }

    // Appends the folder's names to pending_, with subfolders_ telling which ones the listing
    // already knows to be folders.
    bool list(int folder, error_code& error) {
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
                if (errno == 0)
                    return true;
                error = errnoCode(errno);
                return false;
            }
            if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
                pending_.emplace_back(item->d_name);
                subfolders_.push_back(item->d_type == DT_DIR);
            }
        }
    }

    // The deepest folder is empty: goes back up to the folder above by "..", which must be the one
    // the walk came down from, and removes the emptied folder there.
    bool climb(UniqueFd& here, error_code& error) {
        UniqueFd up = openFolder(here.get(), "..", error);
        struct stat st {};
        if (up && ::fstat(up.get(), &st) != 0)
            error = errnoCode(errno);
        if (error) {
            failAt({});
            return false;
        }
        const Level& above = levels_[levels_.size() - 2];
        if (st.st_dev != above.device || st.st_ino != above.inode) {
            // The folder the walk is in now lies elsewhere: its ".." leads out of the tree.
            error = error_code(kRemoveTreeFolderMoved, removeTreeCategory());
            failAt({});
            return false;
        }
        here = std::move(up);
        levels_.pop_back();
        const std::string emptied = std::move(names_.back());
        names_.pop_back();
        if (::unlinkat(here.get(), emptied.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            error = errnoCode(errno);
            failAt(emptied);
            return false;
        }
        step(here.get());
        return true;
    }

    void step(int folder) const {
        if (const RemoveTreeStepHook& hook = stepHook())
            hook(folder, levels_.size() - 1);
    }

    // The path below the removed entry of the folder the walk is in, followed by `entry` when given;
    // a chain too long to read shows its first and last few names around the number left out.
    void failAt(const std::string& entry) {
        std::vector<const std::string*> parts;
        for (std::size_t i = 1; i < names_.size(); ++i)
            parts.push_back(&names_[i]);
        if (!entry.empty())
            parts.push_back(&entry);
        failedAt_.clear();
        const std::size_t count = parts.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (count > 2 * kShownNamesAtEachEnd + 1 && i == kShownNamesAtEachEnd) {
                failedAt_ += "/... ";
                failedAt_ += std::to_string(count - 2 * kShownNamesAtEachEnd);
                failedAt_ += " folders ...";
                i = count - kShownNamesAtEachEnd - 1;
                continue;
            }
            if (!failedAt_.empty())
                failedAt_ += '/';
            failedAt_ += *parts[i];
        }
    }

    const int parent_;
    std::vector<Level> levels_;
    // The name of each level's folder in the one above, the removed entry's first.
    std::vector<std::string> names_;
    // The subfolders still to be removed, of every level, the deepest level's last.
    std::vector<std::string> pending_;
    std::vector<bool> subfolders_;
    std::string failedAt_;
};

void removeAt(int parent, const std::string& name, error_code& error, std::string& failedAt) {
    failedAt.clear();
    if (unlinkEntry(parent, name, error))
        return;
    TreeRemoval removal(parent, name);
    removal.run(error);
    if (error)
        failedAt = removal.failedAt();
}

bool isSingleName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

const boost::system::error_category& removeTreeCategory() {
    static const RemoveTreeCategory category;
    return category;
}

void setRemoveTreeStepHook(RemoveTreeStepHook hook) {
    stepHook() = std::move(hook);
}

void removeTree(const boost::filesystem::path& path, error_code& error) {
    error.clear();
    // "a/b/" and "a/b/." name a/b: remove that entry of a, not whatever a trailing "/" resolves to.
    boost::filesystem::path target = path.lexically_normal();
    while (target.has_parent_path() && (target.filename() == "." || target.filename().empty())) {
        target = target.parent_path();
    }
    const std::string name = target.filename().string();
    if (!isSingleName(name)) {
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
    std::string failedAt;
    removeAt(parent.get(), name, error, failedAt);
}

void removeTreeAt(int parent, const std::string& name, error_code& error) {
    std::string failedAt;
    removeTreeAt(parent, name, error, failedAt);
}

void removeFolderAt(int parent, const std::string& name, dev_t device, ino_t inode, error_code& error) {
    error.clear();
    if (!isSingleName(name)) {
        error = errnoCode(EINVAL);
        return;
    }
    struct stat expected {};
    expected.st_dev = device;
    expected.st_ino = inode;
    TreeRemoval removal(parent, name);
    removal.run(error, &expected);
}

void removeTreeAt(int parent, const std::string& name, error_code& error, std::string& failedAt) {
    error.clear();
    failedAt.clear();
    if (!isSingleName(name)) {
        error = errnoCode(EINVAL);
        return;
    }
    removeAt(parent, name, error, failedAt);
}

}  // namespace qm

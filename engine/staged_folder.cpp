#include "engine/staged_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/remove_tree.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

constexpr std::string_view kStagingMark = ".staging-";
constexpr std::string_view kAsideMark = ".aside-";
constexpr std::size_t kSuffixLength = 12;

[[noreturn]] void fail(int number, const std::string& what) {
    throw std::system_error(number, std::generic_category(), what);
}

bool isHexSuffix(std::string_view text) {
    if (text.size() != kSuffixLength)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Which installed name a staging entry belongs to; nothing when the entry is no staging name.
std::optional<std::string_view> stagedFor(std::string_view entry) {
    if (entry.size() < 2 + kSuffixLength || entry.front() != '.' ||
        !isHexSuffix(entry.substr(entry.size() - kSuffixLength)))
        return std::nullopt;
    const std::string_view head = entry.substr(1, entry.size() - 1 - kSuffixLength);
    for (const std::string_view mark : {kStagingMark, kAsideMark}) {
        if (head.size() > mark.size() && head.ends_with(mark))
            return head.substr(0, head.size() - mark.size());
    }
    return std::nullopt;
}

std::string freshName(const std::string& name, std::string_view mark) {
    std::array<unsigned char, kSuffixLength / 2> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        fail(errno, "Could not make a name for the staged folder");
    std::string result = ".";
    result += name;
    result += mark;
    for (const unsigned char byte : bytes) {
        constexpr const char* kDigits = "0123456789abcdef";
        result += kDigits[byte >> 4];
        result += kDigits[byte & 0xF];
    }
    return result;
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using OpenDir = std::unique_ptr<DIR, DirCloser>;

// The folder `name` of `parent` to list, never through a link.
OpenDir openListing(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    OpenDir dir(::fdopendir(fd));
    if (!dir)
        ::close(fd);
    return dir;
}

}  // namespace

bool isStagingName(std::string_view entry) {
    return stagedFor(entry).has_value();
}

StagedFolder::StagedFolder(int parent, std::string name, std::optional<uid_t> servedUser)
    : parent_(::fcntl(parent, F_DUPFD_CLOEXEC, 0)), name_(std::move(name)) {
    if (!parent_)
        fail(errno, "Could not use the folder of '" + name_ + "'");
    struct stat installed {};
    if (::geteuid() != 0 && ::fstatat(parent_.get(), name_.c_str(), &installed, AT_SYMLINK_NOFOLLOW) == 0 &&
        installed.st_uid != ::geteuid()) {
        // This account could swap it out but not remove it: the elevated process replaces it whole.
        fail(EACCES, "'" + name_ + "' belongs to another account");
    }
    removeLeftovers(servedUser);
    // A name taken meanwhile is another's: never entered, a new one is drawn.
    for (int attempt = 0;; ++attempt) {
        std::string candidate = freshName(name_, kStagingMark);
        if (::mkdirat(parent_.get(), candidate.c_str(), 0700) == 0) {
            stagedName_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST || attempt == 8)
            fail(errno, "Could not make a staged folder beside '" + name_ + "'");
    }
}

StagedFolder::~StagedFolder() {
    if (!swapped_ && !stagedName_.empty())
        removeAt(stagedName_);
}

void StagedFolder::removeAt(const std::string& entry) const {
    boost::system::error_code error;
    removeTreeAt(parent_.get(), entry, error);
    if (error) {
        try {
            logWarning(L"Could not remove '" + utf8ToWide(entry) + L"' beside '" + utf8ToWide(name_) +
                       L"': " + utf8ToWide(error.message()));
        } catch (...) {
            // Nothing more to tell: the next install of the product tries again.
        }
    }
}

void StagedFolder::removeLeftovers(std::optional<uid_t> servedUser) const {
    std::vector<std::string> leftovers;
    if (const OpenDir dir = openListing(parent_.get(), ".")) {
        while (const dirent* entry = ::readdir(dir.get())) {
            if (stagedFor(entry->d_name) == std::string_view(name_))
                leftovers.emplace_back(entry->d_name);
        }
    }
    for (const std::string& leftover : leftovers) {
        struct stat info {};
        if (::fstatat(parent_.get(), leftover.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (info.st_uid == ::geteuid() || info.st_uid == 0 || (servedUser && info.st_uid == *servedUser)) {
            logInfo(L"Removing '" + utf8ToWide(leftover) + L"' left by an earlier install");
            removeAt(leftover);
        } else {
            logWarning(L"Leaving '" + utf8ToWide(leftover) + L"' alone: another account made it");
        }
    }
}

void StagedFolder::replaceInstalled(mode_t mode) {
    const UniqueFd staged(
        ::openat(parent_.get(), stagedName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!staged || ::fchmod(staged.get(), mode) != 0)
        fail(errno, "Could not open up the staged folder of '" + name_ + "'");
    swapIn();
}

void StagedFolder::swapIn() {
    const int parent = parent_.get();
    if (::renameat2(parent, stagedName_.c_str(), parent, name_.c_str(), RENAME_EXCHANGE) == 0) {
        swapped_ = true;
        removeAt(stagedName_);  // now the old copy
        return;
    }
    int number = errno;
    if (number == ENOENT) {
        // Nothing installed yet, or the staged folder is gone.
        if (::renameat2(parent, stagedName_.c_str(), parent, name_.c_str(), RENAME_NOREPLACE) == 0 ||
            ((errno == EINVAL || errno == ENOSYS) &&
             ::renameat(parent, stagedName_.c_str(), parent, name_.c_str()) == 0)) {
            swapped_ = true;
            return;
        }
        fail(errno, "Could not move the new '" + name_ + "' into place");
    }
    if (number != EINVAL && number != ENOSYS)
        fail(number, "Could not swap in the new '" + name_ + "'");
    // A file system that cannot exchange two names: the installed name is empty between two renames.
    const std::string aside = freshName(name_, kAsideMark);
    if (::renameat(parent, name_.c_str(), parent, aside.c_str()) != 0)
        fail(errno, "Could not set the old '" + name_ + "' aside");
    if (::renameat(parent, stagedName_.c_str(), parent, name_.c_str()) != 0) {
        number = errno;
        ::renameat(parent, aside.c_str(), parent, name_.c_str());
        fail(number, "Could not move the new '" + name_ + "' into place");
    }
    swapped_ = true;
    removeAt(aside);
}

}  // namespace qm

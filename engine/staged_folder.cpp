#include "engine/staged_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/remove_tree.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

constexpr std::string_view kNameStart = ".qm-";
constexpr std::size_t kTagLength = 16;
constexpr std::size_t kRandomLength = 12;
constexpr const char* kDigits = "0123456789abcdef";

struct KindWord {
    StagingKind kind;
    std::string_view word;
};
constexpr KindWord kKindWords[] = {
    {StagingKind::Staging, "staging"},
    {StagingKind::Ready, "ready"},
    {StagingKind::Aside, "aside"},
};

StagingHook& stagingHook() {
    static StagingHook hook;
    return hook;
}

int callHook(StagingStep step, int folder) {
    const StagingHook& hook = stagingHook();
    return hook ? hook(step, folder) : 0;
}

[[noreturn]] void fail(int number, const std::string& what) {
    throw std::system_error(number, std::generic_category(), what);
}

std::string quoted(const boost::filesystem::path& path) {
    return "'" + path.string() + "'";
}

void appendHex(std::string& text, std::uint64_t value, std::size_t digits) {
    for (std::size_t i = digits; i-- > 0;)
        text += kDigits[(value >> (4 * i)) & 0xF];
}

// Which product an entry is for: a stable tag of its installed name (FNV-1a), so that the names of
// everything beside it are as long whatever that name is.
std::string tagOf(std::string_view installed) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : installed) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    std::string tag;
    appendHex(tag, hash, kTagLength);
    return tag;
}

bool isHex(std::string_view text, std::size_t length) {
    if (text.size() != length)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

struct ParsedName {
    StagingKind kind;
    std::string_view tag;
};

// ".qm-<kind>-<tag>-<random>"; nothing for any other name.
std::optional<ParsedName> parse(std::string_view entry) {
    if (!entry.starts_with(kNameStart))
        return std::nullopt;
    entry.remove_prefix(kNameStart.size());
    for (const KindWord& kind : kKindWords) {
        if (entry.size() == kind.word.size() + 1 + kTagLength + 1 + kRandomLength &&
            entry.starts_with(kind.word) && entry[kind.word.size()] == '-' &&
            entry[kind.word.size() + 1 + kTagLength] == '-') {
            const std::string_view tag = entry.substr(kind.word.size() + 1, kTagLength);
            if (isHex(tag, kTagLength) && isHex(entry.substr(entry.size() - kRandomLength), kRandomLength))
                return ParsedName{kind.kind, tag};
        }
    }
    return std::nullopt;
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

bool isEmptyFolder(int folder) {
    const OpenDir dir = openListing(folder, ".");
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            return false;
    }
    return true;
}

UniqueFd openFolder(int parent, const std::string& name) {
    return UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `entry` of `parent` is the folder open as `folder`.
bool holds(int parent, const std::string& entry, int folder) {
    struct stat named {};
    struct stat held {};
    return ::fstatat(parent, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(folder, &held) == 0 && sameFile(named, held);
}

bool existsAt(int parent, const std::string& entry) {
    struct stat info {};
    return ::fstatat(parent, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Renames without replacing anything where the file system can promise it.
bool moveFresh(int parent, const std::string& from, const std::string& to) {
    if (::renameat2(parent, from.c_str(), parent, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    return (errno == EINVAL || errno == ENOSYS) && ::renameat(parent, from.c_str(), parent, to.c_str()) == 0;
}

void logNotRemoved(const std::string& entry, const std::string& name, const std::string& why) noexcept {
    try {
        logWarning(L"Could not remove '" + utf8ToWide(entry) + L"' beside '" + utf8ToWide(name) + L"': " +
                   utf8ToWide(why));
    } catch (...) {
        // Nothing more to tell: the next install of the product tries again.
    }
}

// Removes `entry` of `parent` only while it is what `expected` describes: a folder by its identity
// (whatever stands there else is left alone), anything else by unlinkat, which never removes a folder.
void removeLogged(int parent, const std::string& entry, const struct stat& expected,
                  const std::string& name) {
    if (S_ISDIR(expected.st_mode)) {
        boost::system::error_code error;
        removeFolderAt(parent, entry, expected.st_dev, expected.st_ino, error);
        if (error)
            logNotRemoved(entry, name, error.message());
        return;
    }
    struct stat named {};
    if (::fstatat(parent, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, expected)) {
        logNotRemoved(entry, name, "another entry stands at its name");
        return;
    }
    if (::unlinkat(parent, entry.c_str(), 0) != 0 && errno != ENOENT) {
        const int number = errno;
        logNotRemoved(entry, name, std::generic_category().message(number));
    }
}

// The identity of what stands at `entry` of `parent`, held open (never through a link) so that it
// cannot be reused meanwhile; nothing when it cannot be opened.
UniqueFd holdEntry(int parent, const std::string& entry, struct stat& info) {
    UniqueFd held(::openat(parent, entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (held && ::fstat(held.get(), &info) != 0)
        held.reset();
    return held;
}

// A leftover that no install holds: open, locked by this process and checked.
struct Leftover {
    std::string name;
    StagingKind kind;
    UniqueFd folder;
    struct stat identity;
};

}  // namespace

bool isStagingName(std::string_view entry) {
    return parse(entry).has_value();
}

std::string stagingName(std::string_view installed, StagingKind kind) {
    std::array<unsigned char, kRandomLength / 2> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        const int number = errno;
        fail(number, "Could not make a name for the staged folder");
    }
    std::string result(kNameStart);
    for (const KindWord& word : kKindWords) {
        if (word.kind == kind)
            result += word.word;
    }
    result += '-';
    result += tagOf(installed);
    result += '-';
    for (const unsigned char byte : bytes)
        appendHex(result, byte, 2);
    return result;
}

void setStagingHook(StagingHook hook) {
    stagingHook() = std::move(hook);
}

void settleLeftovers(int parent, const std::string& name, std::optional<uid_t> servedUser) {
    const std::string tag = tagOf(name);
    std::vector<std::pair<std::string, StagingKind>> found;
    if (const OpenDir dir = openListing(parent, ".")) {
        while (const dirent* entry = ::readdir(dir.get())) {
            if (const std::optional<ParsedName> parsed = parse(entry->d_name); parsed && parsed->tag == tag)
                found.emplace_back(entry->d_name, parsed->kind);
        }
    }
    std::vector<Leftover> leftovers;
    for (auto& [entry, kind] : found) {
        struct stat info {};
        if (::fstatat(parent, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (info.st_uid != ::geteuid() && info.st_uid != 0 && !(servedUser && info.st_uid == *servedUser)) {
            logWarning(L"Leaving '" + utf8ToWide(entry) + L"' alone: another account made it");
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            // No install makes anything else there: a link is removed itself, never followed.
            logInfo(L"Removing '" + utf8ToWide(entry) + L"' left by an earlier install");
            if (::unlinkat(parent, entry.c_str(), 0) != 0 && errno != ENOENT) {
                const int number = errno;
                logNotRemoved(entry, name, std::generic_category().message(number));
            }
            continue;
        }
        UniqueFd folder = openFolder(parent, entry);
        struct stat held {};
        // A lock held means an install still fills or moves it.
        if (!folder || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(folder.get(), &held) != 0 ||
            !sameFile(held, info))
            continue;
        leftovers.push_back(Leftover{std::move(entry), kind, std::move(folder), held});
    }
    if (!existsAt(parent, name)) {
        // Stopped between setting the old copy aside and moving the new one in: the new one is whole.
        auto back = std::find_if(leftovers.begin(), leftovers.end(),
                                 [](const Leftover& l) { return l.kind == StagingKind::Ready; });
        if (back == leftovers.end()) {
            back = std::find_if(leftovers.begin(), leftovers.end(),
                                [](const Leftover& l) { return l.kind == StagingKind::Aside; });
        }
        if (back != leftovers.end() && holds(parent, back->name, back->folder.get()) &&
            moveFresh(parent, back->name, name)) {
            logInfo(L"Putting '" + utf8ToWide(back->name) + L"', left by a stopped install, back at '" +
                    utf8ToWide(name) + L"'");
            leftovers.erase(back);
        }
    }
    for (const Leftover& leftover : leftovers) {
        if (!holds(parent, leftover.name, leftover.folder.get()))
            continue;
        logInfo(L"Removing '" + utf8ToWide(leftover.name) + L"' left by an earlier install");
        removeLogged(parent, leftover.name, leftover.identity, name);
    }
}

StagedFolder::StagedFolder(int parent, std::string name, boost::filesystem::path shown,
                           std::optional<uid_t> servedUser)
    : parent_(::fcntl(parent, F_DUPFD_CLOEXEC, 0)), name_(std::move(name)), shown_(std::move(shown)) {
    if (!parent_) {
        const int number = errno;
        fail(number, "Could not use the folder of " + quoted(shown_));
    }
    struct stat installed {};
    if (::geteuid() != 0 && ::fstatat(parent_.get(), name_.c_str(), &installed, AT_SYMLINK_NOFOLLOW) == 0 &&
        installed.st_uid != ::geteuid()) {
        // This account could swap it out but not remove it: the elevated process replaces it whole.
        fail(EACCES, quoted(shown_) + " belongs to another account");
    }
    settleLeftovers(parent_.get(), name_, servedUser);
    // A name taken meanwhile, or a folder that is not the one just made, is another's: never entered
    // or removed; a new name is drawn.
    int number = EEXIST;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string candidate = stagingName(name_, StagingKind::Staging);
        if (::mkdirat(parent_.get(), candidate.c_str(), 0700) != 0) {
            number = errno;
            if (number == EEXIST)
                continue;
            break;
        }
        UniqueFd folder = openFolder(parent_.get(), candidate);
        struct stat made {};
        if (!folder || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(folder.get(), &made) != 0) {
            number = errno;
            // A link, a file or a folder another holds took the name: that one is another's.
            if (number == ELOOP || number == ENOTDIR || number == ENOENT || number == EWOULDBLOCK) {
                number = EEXIST;
                continue;
            }
            break;
        }
        if (!S_ISDIR(made.st_mode) || made.st_uid != ::geteuid() || !isEmptyFolder(folder.get()) ||
            !holds(parent_.get(), candidate, folder.get())) {
            number = EEXIST;
            if (S_ISDIR(made.st_mode) && made.st_uid == ::geteuid())
                removeLogged(parent_.get(), candidate, made, name_);
            continue;
        }
        // The umask may have taken the owner's own rights.
        if (::fchmod(folder.get(), 0700) != 0) {
            number = errno;
            removeLogged(parent_.get(), candidate, made, name_);
            break;
        }
        stagedName_ = std::move(candidate);
        staged_ = std::move(folder);
        device_ = made.st_dev;
        inode_ = made.st_ino;
        callHook(StagingStep::Made, staged_.get());
        return;
    }
    fail(number, "Could not make a staged folder beside " + quoted(shown_));
}

StagedFolder::~StagedFolder() {
    if (swapped_ || !staged_)
        return;
    if (holdsStaged(stagedName_)) {
        removeStaged();
    } else {
        try {
            logWarning(L"The staged folder of '" + utf8ToWide(shown_.string()) +
                       L"' was moved away from its name: left where it is");
        } catch (...) {
        }
    }
}

bool StagedFolder::holdsStaged(const std::string& entry) const {
    struct stat named {};
    return ::fstatat(parent_.get(), entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == device_ && named.st_ino == inode_;
}

void StagedFolder::removeStaged() const {
    boost::system::error_code error;
    removeFolderAt(parent_.get(), stagedName_, device_, inode_, error);
    if (error)
        logNotRemoved(stagedName_, name_, error.message());
}

std::string StagedFolder::clearInstalledName() const {
    const std::string aside = stagingName(name_, StagingKind::Aside);
    if (moveFresh(parent_.get(), name_, aside))
        return "; what another account put at its name was moved to '" + aside + "'";
    return "; what another account put at its name is still there";
}

void StagedFolder::replaceInstalled(mode_t mode) {
    callHook(StagingStep::Unpacked, staged_.get());
    if (::fchmod(staged_.get(), mode) != 0) {
        const int number = errno;
        fail(number, "Could not open up the staged folder of " + quoted(shown_));
    }
    swapIn();
}

namespace {

[[noreturn]] void failReplaced(const boost::filesystem::path& shown, const std::string& more = {}) {
    throw std::runtime_error("Could not install " + quoted(shown) +
                             ": its staged folder was replaced while it was filled" + more);
}

}  // namespace

void StagedFolder::swapIn() {
    const int parent = parent_.get();
    if (!holdsStaged(stagedName_))
        failReplaced(shown_);
    // The copy installed now, held so that only it is removed once swapped out.
    struct stat installed {};
    const UniqueFd old = holdEntry(parent, name_, installed);
    int number = callHook(StagingStep::Exchange, staged_.get());
    if (number == 0) {
        if (::renameat2(parent, stagedName_.c_str(), parent, name_.c_str(), RENAME_EXCHANGE) == 0) {
            if (!holdsStaged(name_)) {
                // Another folder took the staged name just before: it goes back, and so does the old copy.
                if (::renameat2(parent, stagedName_.c_str(), parent, name_.c_str(), RENAME_EXCHANGE) != 0)
                    failReplaced(shown_, "; the old copy could not be put back" + clearInstalledName());
                failReplaced(shown_);
            }
            swapped_ = true;
            if (old)
                removeLogged(parent, stagedName_, installed, name_);  // now the old copy
            return;
        }
        number = errno;
    }
    if (number == ENOENT) {
        // Nothing installed yet.
        if (!moveFresh(parent, stagedName_, name_)) {
            const int error = errno;
            fail(error, "Could not move the new " + quoted(shown_) + " into place");
        }
        if (!holdsStaged(name_)) {
            failReplaced(shown_,
                         moveFresh(parent, name_, stagedName_) ? std::string() : clearInstalledName());
        }
        swapped_ = true;
        return;
    }
    if (number != EINVAL && number != ENOSYS)
        fail(number, "Could not swap in the new " + quoted(shown_));
    swapWithoutExchange();
}

// A file system that cannot exchange two names: the installed name is empty between two renames.
// Until the new copy has it, the new copy is named ready and the old one aside, so that a run stopped
// in between leaves the next install (or an uninstall) the copy to put back.
void StagedFolder::swapWithoutExchange() {
    const int parent = parent_.get();
    const std::string ready = stagingName(name_, StagingKind::Ready);
    if (::renameat(parent, stagedName_.c_str(), parent, ready.c_str()) != 0) {
        const int number = errno;
        fail(number, "Could not move the new " + quoted(shown_) + " into place");
    }
    stagedName_ = ready;
    if (!holdsStaged(stagedName_))
        failReplaced(shown_);
    // Held and locked while it is aside, so that no other install takes it for a leftover.
    UniqueFd old = openFolder(parent, name_);
    struct stat oldInfo {};
    if (old && (::flock(old.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(old.get(), &oldInfo) != 0))
        old.reset();
    const std::string aside = stagingName(name_, StagingKind::Aside);
    bool setAside = false;
    if (::renameat(parent, name_.c_str(), parent, aside.c_str()) == 0) {
        setAside = true;
        callHook(StagingStep::BetweenRenames, staged_.get());
    } else if (const int number = errno; number != ENOENT) {
        fail(number, "Could not set the old " + quoted(shown_) + " aside");
    }
    const std::string oldLeft = "; the old copy is left at '" + aside + "'";
    if (::renameat(parent, stagedName_.c_str(), parent, name_.c_str()) != 0) {
        const int number = errno;
        const bool putBack = !setAside || moveFresh(parent, aside, name_);
        fail(number, "Could not move the new " + quoted(shown_) + " into place" + (putBack ? "" : oldLeft));
    }
    if (!holdsStaged(name_)) {
        std::string more = moveFresh(parent, name_, stagedName_) ? std::string() : clearInstalledName();
        if (setAside && !moveFresh(parent, aside, name_))
            more += oldLeft;
        failReplaced(shown_, more);
    }
    swapped_ = true;
    // Only the copy set aside, never what another account put at its name since.
    if (setAside && old)
        removeLogged(parent, aside, oldInfo, name_);
}

}  // namespace qm

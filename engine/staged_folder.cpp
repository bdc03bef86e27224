#include "engine/staged_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/private_folder_rule.h"
#include "engine/remove_tree.h"
#include "platform/linux/posix/made_folder.h"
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

// The names the held folder lists but "." and "..", read through its own descriptor; nothing when it
// cannot be read, with errno set.
std::optional<std::vector<std::string>> namesInHeld(int folder) {
    std::vector<std::string> names;
    alignas(8) std::array<char, 1024> buffer{};
    ::lseek(folder, 0, SEEK_SET);
    for (;;) {
        const long read = ::syscall(SYS_getdents64, folder, buffer.data(), buffer.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        for (long offset = 0; offset < read;) {
            unsigned short length = 0;
            std::memcpy(&length, buffer.data() + offset + 16, sizeof length);
            const std::string_view name(buffer.data() + offset + 19);
            if (name != "." && name != "..")
                names.emplace_back(name);
            offset += length;
        }
    }
    ::lseek(folder, 0, SEEK_SET);
    return names;
}

// What a run marks a copy in its private folder as: the one it unpacked, or the installed one it set
// aside. Only such a mark tells a settle that the copy is whole, and which comes back first.
enum class CopyRole { New, Old };

// ".qm-whole-<new|old>-<time>-<inode>": an empty file beside the copy, made in one step, naming the
// copy by its inode, so that no other entry that comes to the copy's name (the old copy an exchange
// brings in) reads as whole.
constexpr std::string_view kMarkStart = ".qm-whole-";
constexpr std::size_t kMarkNumberLength = 16;

struct Mark {
    CopyRole role;
    std::uint64_t time;  // nanoseconds since the epoch when it was made
    ino_t copy;
};

std::optional<std::uint64_t> hexValue(std::string_view text) {
    if (!isHex(text, kMarkNumberLength))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text)
        value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    return value;
}

std::optional<Mark> parseMark(std::string_view entry) {
    if (!entry.starts_with(kMarkStart))
        return std::nullopt;
    entry.remove_prefix(kMarkStart.size());
    CopyRole role = CopyRole::New;
    if (entry.starts_with("new-")) {
        role = CopyRole::New;
    } else if (entry.starts_with("old-")) {
        role = CopyRole::Old;
    } else {
        return std::nullopt;
    }
    entry.remove_prefix(4);
    if (entry.size() != 2 * kMarkNumberLength + 1 || entry[kMarkNumberLength] != '-')
        return std::nullopt;
    const std::optional<std::uint64_t> time = hexValue(entry.substr(0, kMarkNumberLength));
    const std::optional<std::uint64_t> copy = hexValue(entry.substr(kMarkNumberLength + 1));
    if (!time || !copy)
        return std::nullopt;
    return Mark{role, *time, static_cast<ino_t>(*copy)};
}

// Marks the copy `copy` in the held private folder as whole in `role`. Needs no descriptor.
bool markCopy(int folder, CopyRole role, ino_t copy) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::string name(kMarkStart);
    name += role == CopyRole::New ? "new-" : "old-";
    appendHex(name,
              static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec),
              kMarkNumberLength);
    name += '-';
    appendHex(name, copy, kMarkNumberLength);
    return ::mknodat(folder, name.c_str(), S_IFREG | S_IRUSR | S_IWUSR, 0) == 0;
}

// Takes the marks out of the held folder, so that nothing it holds reads as whole any more.
bool removeMarks(int folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (parseMark(name) && ::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
            return false;
    }
    return true;
}

// Who may have made an entry a settle acts on: root, this account or the served user.
bool madeByUs(const struct stat& info, std::optional<uid_t> servedUser) {
    return info.st_uid == 0 || info.st_uid == ::geteuid() || (servedUser && info.st_uid == *servedUser);
}

UniqueFd openFolder(int parent, const std::string& name) {
    return UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool existsAt(int parent, const std::string& entry) {
    struct stat info {};
    return ::fstatat(parent, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Moves `name` of `from` to `to` of `into` without replacing anything where the file system can
// promise it.
bool moveFresh(int from, const std::string& name, int into, const std::string& to) {
    if (::renameat2(from, name.c_str(), into, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    return (errno == EINVAL || errno == ENOSYS) && ::renameat(from, name.c_str(), into, to.c_str()) == 0;
}

bool moveFresh(int from, int to, const std::string& name) {
    return moveFresh(from, name, to, name);
}

std::wstring quotedWide(const boost::filesystem::path& path) {
    return L"'" + utf8ToWide(path.string()) + L"'";
}

// The warning names the installed path only; which entry it was goes to the log's details.
void logNotRemoved(const std::string& entry, const boost::filesystem::path& shown,
                   const std::string& why) noexcept {
    try {
        logInfo(L"Could not remove '" + utf8ToWide(entry) + L"': " + utf8ToWide(why));
        logWarning(L"Could not remove what an install left beside " + quotedWide(shown) + L": " +
                   utf8ToWide(why));
    } catch (...) {
        // Nothing more to tell: the next install of the product tries again.
    }
}

// A leftover that no install holds: open, locked by this process where a lock tells anything, and
// checked.
struct Leftover {
    std::string name;
    UniqueFd folder;
    struct stat identity;
    std::optional<Mark> whole;  // the mark of the whole copy it holds at the installed name, if any
    bool copyStuck = false;     // holds a copy that could not be put back
};

// The name an old copy takes inside its private folder before it goes, never the installed one, so
// that a removal stopped halfway leaves nothing at the copy's name.
std::string discardedCopyName(std::string_view installed) {
    return installed == ".discarded" ? ".discarded-copy" : ".discarded";
}

// The mark of the whole copy the held private folder `folder` holds at `name`, listed in `names`: a
// folder whose inode a mark there names, made by root, this account or the served user (an old copy
// another account made never comes back).
std::optional<Mark> wholeCopyIn(int folder, const std::vector<std::string>& names, const std::string& name,
                                std::optional<uid_t> servedUser) {
    struct stat copy {};
    if (::fstatat(folder, name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(copy.st_mode) ||
        !madeByUs(copy, servedUser))
        return std::nullopt;
    std::optional<Mark> found;
    for (const std::string& entry : names) {
        const std::optional<Mark> mark = entry == name ? std::nullopt : parseMark(entry);
        if (mark && mark->copy == copy.st_ino && (!found || mark->time > found->time))
            found = mark;
    }
    return found;
}

// Puts the whole copy a private leftover holds at `name`. A copy that is there but could not be moved
// is marked stuck, with the cause in `number`. Only a folder that is still private is trusted: then
// no other account can have changed what it holds, so the entry at `name` in it is a copy whose unpack
// ended.
bool putBackAt(int parent, Leftover& leftover, const std::string& name, std::optional<uid_t> servedUser,
               int& number) {
    callHook(StagingStep::PuttingBack, leftover.folder.get());
    struct stat now {};
    if (!leftover.whole || ::fstat(leftover.folder.get(), &now) != 0 || !isPrivateFolder(now, servedUser))
        return false;
    const std::optional<std::vector<std::string>> names = namesInHeld(leftover.folder.get());
    const std::optional<Mark> whole =
        names ? wholeCopyIn(leftover.folder.get(), *names, name, servedUser) : std::nullopt;
    if (!whole || whole->copy != leftover.whole->copy)
        return false;
    if (moveFresh(leftover.folder.get(), parent, name))
        return true;
    if (errno != ENOENT) {
        number = errno;
        leftover.copyStuck = true;
    }
    return false;
}

// The order of put-backs, from the marks alone: a new copy before an old one, the later marked first;
// what holds no whole copy last.
bool putBackFirst(const Leftover& a, const Leftover& b) {
    if (!a.whole || !b.whole)
        return a.whole.has_value() && !b.whole.has_value();
    if (a.whole->role != b.whole->role)
        return a.whole->role == CopyRole::New;
    return a.whole->time > b.whole->time;
}

}  // namespace

bool isStagingName(std::string_view entry) {
    return parse(entry).has_value();
}

std::string partialCopyName(std::string_view installed) {
    // Never the installed name itself, so a copy moves to its whole name by a rename inside.
    return installed == ".partial" ? ".partial-copy" : ".partial";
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

void settleLeftovers(int parent, const std::string& name, const boost::filesystem::path& shown,
                     std::optional<uid_t> servedUser) {
    const std::string tag = tagOf(name);
    const std::string partial = partialCopyName(name);
    const std::string discarded = discardedCopyName(name);
    std::vector<Leftover> leftovers;
    const OpenDir dir = openListing(parent, ".");
    while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == ".." || entryName == name)
            continue;
        const std::optional<ParsedName> parsed = parse(entryName);
        const bool named = parsed && parsed->tag == tag;
        if (!named && (parsed || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)))
            continue;
        std::string leftover(entryName);
        struct stat info {};
        if (::fstatat(parent, leftover.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Under another name, only a private folder is a leftover: another account may rename a private
        // folder, never make one of root's.
        if (!named && !isPrivateFolder(info, servedUser))
            continue;
        if (!madeByUs(info, servedUser)) {
            logInfo(L"Leaving '" + utf8ToWide(leftover) + L"' alone: another account made it");
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            // No install makes anything else there: a link is removed itself, never followed.
            logInfo(L"Removing '" + utf8ToWide(leftover) + L"' left by an earlier install");
            if (::unlinkat(parent, leftover.c_str(), 0) != 0 && errno != ENOENT) {
                const int number = errno;
                logNotRemoved(leftover, shown, std::generic_category().message(number));
            }
            continue;
        }
        UniqueFd folder = openFolder(parent, leftover);
        struct stat held {};
        if (!folder || ::fstat(folder.get(), &held) != 0 || !sameFile(held, info))
            continue;
        const std::optional<std::vector<std::string>> names = namesInHeld(folder.get());
        if (!named) {
            // Renamed: a leftover of this product when it holds a copy at its name, or one filling or
            // going (names every product's copies share); of any product when it holds no copy at all
            // (a run stopped as it made it, or once its copy had gone), for nothing tells whose it was.
            const auto isCopy = [&](const std::string& entry) {
                return entry == name || entry == partial || entry == discarded;
            };
            const auto isMark = [](const std::string& entry) { return parseMark(entry).has_value(); };
            if (!names || (std::none_of(names->begin(), names->end(), isCopy) &&
                           !std::all_of(names->begin(), names->end(), isMark)))
                continue;
        }
        // A lock held on a folder only its owner can open means an install still fills or moves it; on
        // one that others can open, whoever holds it decides nothing.
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 && isPrivateFolder(held, servedUser))
            continue;
        // Whole is told by a mark the run made inside, never by a name: one another account gave the
        // folder, or an old copy an exchange brought to the copy's name. Only where no other account
        // can write is a mark believed (putBackAt).
        std::optional<Mark> whole =
            names ? wholeCopyIn(folder.get(), *names, name, servedUser) : std::nullopt;
        leftovers.push_back(Leftover{std::move(leftover), std::move(folder), held, whole});
    }
    std::stable_sort(leftovers.begin(), leftovers.end(), putBackFirst);
    // Until a copy stands at the name, the leftovers holding one that could not be put back stay.
    bool keepStuck = false;
    if (!existsAt(parent, name)) {
        // A run stopped with a whole copy in one of its private folders: the new one where it can be.
        // What an earlier version left in a folder that is not private (closed by mode alone, or open)
        // may have been written by another account, and is never put back.
        bool putBack = false;
        int number = 0;
        for (Leftover& leftover : leftovers) {
            if (putBack || !putBackAt(parent, leftover, name, servedUser, number))
                continue;
            putBack = true;
            logInfo(L"Putting the copy in '" + utf8ToWide(leftover.name) +
                    L"', left by a stopped install, back at '" + utf8ToWide(name) + L"'");
        }
        keepStuck = !putBack && number != 0 && !existsAt(parent, name);
        if (keepStuck) {
            try {
                logWarning(L"Could not put back the copy of " + quotedWide(shown) +
                           L" that a stopped install left: " +
                           utf8ToWide(std::generic_category().message(number)) +
                           L"; it is kept for the next run");
            } catch (...) {
                // The copies stay all the same.
            }
        }
    }
    for (const Leftover& leftover : leftovers) {
        if (keepStuck && leftover.copyStuck)
            continue;
        logInfo(L"Removing '" + utf8ToWide(leftover.name) + L"' left by an earlier install");
        boost::system::error_code error;
        // Unmarked first: a removal stopped halfway leaves no copy that reads as whole.
        if (const std::optional<std::vector<std::string>> names = namesInHeld(leftover.folder.get());
            !names || !removeMarks(leftover.folder.get(), *names)) {
            const int number = errno;
            logNotRemoved(leftover.name, shown, std::generic_category().message(number));
            continue;
        }
        removeFolderAt(parent, leftover.name, leftover.identity.st_dev, leftover.identity.st_ino, error);
        if (error)
            logNotRemoved(leftover.name, shown, error.message());
    }
}

PrivateFolder::PrivateFolder(int parent, std::string name, const std::string& installed,
                             const boost::filesystem::path& shown, UniqueFd folder)
    : parent_(parent),
      name_(std::move(name)),
      installed_(installed),
      shown_(shown),
      folder_(std::move(folder)) {}

std::optional<PrivateFolder> PrivateFolder::make(int parent, const std::string& installed, StagingKind kind,
                                                 const boost::filesystem::path& shown, int& number) {
    // A name taken meanwhile, or a folder that is not the one just made, is another's: never entered
    // or removed; a new name is drawn.
    number = EEXIST;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string candidate = stagingName(installed, kind);
        // Private from its first moment, so that a lock taken below tells every settle it is in use.
        UniqueFd folder = makeFolderAt(parent, candidate, kPrivateFolderMode, number);
        if (!folder) {
            if (number == EEXIST)
                continue;
            return std::nullopt;
        }
        callHook(StagingStep::Opened, folder.get());
        PrivateFolder made(parent, std::move(candidate), installed, shown, std::move(folder));
        // Private only while locked at its name: one moved away meanwhile, anyone could have entered.
        struct stat info {};
        struct stat named {};
        if (::flock(made.folder(), LOCK_EX | LOCK_NB) != 0 || ::fstat(made.folder(), &info) != 0 ||
            ::fstatat(parent, made.name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(named, info)) {
            made.keep();
            number = EEXIST;
            continue;
        }
        return made;
    }
    return std::nullopt;
}

void PrivateFolder::dispose() noexcept {
    if (!folder_)
        return;
    boost::system::error_code error;
    // Unmarked, and the copy out of its name, before anything goes: a removal stopped halfway leaves
    // nothing that reads as whole, and an old copy that will not go (another account's, that it keeps
    // filling) is never taken for one.
    const std::optional<std::vector<std::string>> names = namesInHeld(folder_.get());
    const std::string discarded = discardedCopyName(installed_);
    if (!names || !removeMarks(folder_.get(), *names) ||
        (::renameat(folder_.get(), installed_.c_str(), folder_.get(), discarded.c_str()) != 0 &&
         errno != ENOENT)) {
        error = boost::system::error_code(errno, boost::system::generic_category());
    } else {
        removeTreeAt(folder_.get(), discarded, error);
    }
    if (!error)
        removeTreeAt(folder_.get(), partialCopyName(installed_), error);
    // Under another name: one another install put at the name meanwhile.
    for (const std::string& other : names ? *names : std::vector<std::string>{}) {
        if (!error && other != installed_ && !parseMark(other))
            removeTreeAt(folder_.get(), other, error);
    }
    if (error) {
        logNotRemoved(name_, shown_, error.message());
    } else {
        removeEmptied();
    }
    folder_.reset();
}

void PrivateFolder::removeEmptied() const {
    struct stat held {};
    if (::fstat(folder_.get(), &held) != 0) {
        const int number = errno;
        logNotRemoved(name_, shown_, std::generic_category().message(number));
        return;
    }
    std::string at = name_;
    struct stat named {};
    if (::fstatat(parent_, at.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, held)) {
        // Another account moved it to another name beside the installed copy: found by its identity.
        at.clear();
        if (const OpenDir dir = openListing(parent_, ".")) {
            while (const dirent* entry = ::readdir(dir.get())) {
                if (entry->d_ino == held.st_ino &&
                    ::fstatat(parent_, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                    sameFile(named, held)) {
                    at = entry->d_name;
                    break;
                }
            }
        }
        if (at.empty()) {
            logInfo(L"The emptied '" + utf8ToWide(name_) + L"' was moved elsewhere: left there");
            return;
        }
    }
    // Only an empty folder goes: whatever took its name since, unless empty, stays.
    if (::unlinkat(parent_, at.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        const int number = errno;
        logNotRemoved(at, shown_, std::generic_category().message(number));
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
    settleLeftovers(parent_.get(), name_, shown_, servedUser);
    int number = 0;
    std::optional<PrivateFolder> made =
        PrivateFolder::make(parent_.get(), name_, StagingKind::Staging, shown_, number);
    if (!made)
        fail(number, "Could not make a staged folder beside " + quoted(shown_));
    private_.emplace(std::move(*made));
    // Filled under a name of its own; it takes the installed name inside only once whole, which no
    // other account can do for it: a settle puts back nothing else.
    const std::string partial = partialCopyName(name_);
    if (::mkdirat(private_->folder(), partial.c_str(), 0700) == 0)
        copy_.reset(
            ::openat(private_->folder(), partial.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!copy_) {
        number = errno;
        // Nothing is written yet, so no descriptor is needed to take it away.
        ::unlinkat(private_->folder(), partial.c_str(), AT_REMOVEDIR);
        private_->dispose();
        fail(number, "Could not make a staged folder beside " + quoted(shown_));
    }
    callHook(StagingStep::Made, private_->folder());
}

void StagedFolder::replaceInstalled(mode_t mode) {
    const int held = private_->folder();
    if (::fchmod(copy_.get(), mode) != 0) {
        const int number = errno;
        fail(number, "Could not open up the staged folder of " + quoted(shown_));
    }
    // Whole, with its modes: marked so by what it is, then named so; a run stopped from here on leaves
    // a copy the next one may put back.
    struct stat unpacked {};
    if (::fstat(copy_.get(), &unpacked) != 0 || !markCopy(held, CopyRole::New, unpacked.st_ino) ||
        ::renameat(held, partialCopyName(name_).c_str(), held, name_.c_str()) != 0) {
        const int number = errno;
        fail(number, "Could not swap in the new " + quoted(shown_));
    }
    callHook(StagingStep::Unpacked, held);
    int number = callHook(StagingStep::Exchange, held);
    // While the private folder stays private, nothing but this run can change what it holds: the entry
    // moved out of it by name is then the copy unpacked through copy_.
    struct stat folderInfo {};
    struct stat copyInfo {};
    struct stat named {};
    if (::fstat(held, &folderInfo) != 0 || ::fstat(copy_.get(), &copyInfo) != 0 ||
        ::fstatat(held, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        const int cause = errno;
        fail(cause, "Could not swap in the new " + quoted(shown_));
    }
    if (!isPrivateFolder(folderInfo) || !sameFile(named, copyInfo))
        throw std::runtime_error("Could not swap in the new " + quoted(shown_) +
                                 ": its staged copy is no longer the one unpacked");
    copy_.reset();
    // Another install may put its copy at the name between two tries: this one is exchanged with it.
    for (int attempt = 0; attempt < 8 && (number == 0 || number == ENOENT); ++attempt) {
        if (number == 0) {
            if (::renameat2(held, name_.c_str(), parent_.get(), name_.c_str(), RENAME_EXCHANGE) == 0) {
                callHook(StagingStep::Exchanged, held);
                return;
            }
            number = errno;
            if (number != ENOENT)
                break;
        }
        // Nothing installed yet.
        if (moveFresh(held, parent_.get(), name_)) {
            callHook(StagingStep::Exchanged, held);
            return;
        }
        number = errno;
        if (number == EEXIST || number == ENOTEMPTY)
            number = 0;
    }
    if (number == EINVAL || number == ENOSYS) {
        swapWithoutExchange();
        return;
    }
    fail(number == 0 ? EEXIST : number, "Could not swap in the new " + quoted(shown_));
}

// A file system that cannot exchange two names: the installed name is empty between two renames.
// Until the new copy has it, the new copy waits in a private ready folder and the old one in a
// private aside folder, both held and locked, so that a run stopped in between leaves the next
// install (or an uninstall) the copy to put back, and a running one keeps both.
void StagedFolder::swapWithoutExchange() {
    const int parent = parent_.get();
    int number = 0;
    std::optional<PrivateFolder> ready =
        PrivateFolder::make(parent, name_, StagingKind::Ready, shown_, number);
    if (!ready)
        fail(number, "Could not move the new " + quoted(shown_) + " into place");
    // The copy checked in replaceInstalled: nothing else can have come to its name in a private folder.
    struct stat copy {};
    if (::fstatat(private_->folder(), name_.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0 ||
        !markCopy(ready->folder(), CopyRole::New, copy.st_ino) ||
        ::renameat(private_->folder(), name_.c_str(), ready->folder(), name_.c_str()) != 0) {
        number = errno;
        fail(number, "Could not move the new " + quoted(shown_) + " into place");
    }
    private_->dispose();
    std::optional<PrivateFolder> aside =
        PrivateFolder::make(parent, name_, StagingKind::Aside, shown_, number);
    if (!aside)
        fail(number, "Could not set the old " + quoted(shown_) + " aside");
    // Marked as what stood at the name: should another entry come there first, it reads as no copy.
    struct stat installed {};
    if (::fstatat(parent, name_.c_str(), &installed, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!markCopy(aside->folder(), CopyRole::Old, installed.st_ino)) {
            number = errno;
            fail(number, "Could not set the old " + quoted(shown_) + " aside");
        }
    } else if (number = errno; number != ENOENT) {
        fail(number, "Could not set the old " + quoted(shown_) + " aside");
    }
    bool setAside = false;
    if (::renameat(parent, name_.c_str(), aside->folder(), name_.c_str()) == 0) {
        setAside = true;
    } else if (number = errno; number != ENOENT) {
        fail(number, "Could not set the old " + quoted(shown_) + " aside");
    }
    callHook(StagingStep::BetweenRenames, ready->folder());
    // Another install's copy put at the name meanwhile goes with the aside folder.
    for (int displaced = 0; displaced < 8; ++displaced) {
        if (moveFresh(ready->folder(), parent, name_))
            return;
        number = errno;
        const std::string other = name_ + ".displaced" + std::to_string(displaced);
        if ((number != EEXIST && number != ENOTEMPTY) ||
            ::renameat(parent, name_.c_str(), aside->folder(), other.c_str()) != 0)
            break;
        logInfo(L"Another install put a copy at " + quotedWide(shown_) + L" meanwhile; it is replaced");
    }
    std::string more;
    if (setAside && !moveFresh(aside->folder(), parent, name_)) {
        aside->keep();
        more = "; the old copy is kept for the next install to put back";
    }
    fail(number, "Could not move the new " + quoted(shown_) + " into place" + more);
}

}  // namespace qm

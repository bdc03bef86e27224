/*
 * Walks a path one folder at a time through open descriptors, so that a symbolic link put in place
 * during the walk is noticed, not silently followed. One kind of walk starts at a given top folder
 * and refuses a link below it; the other starts at "/" and follows a link only when its owner and
 * the folder holding it are trusted. Both take their steps through openChildFolder, which can also
 * make missing folders. They give back the last folder open, and the parent variants add the final
 * name of the target, which is neither opened nor checked. A failure leaves its reason in the
 * WalkError, which the walks clear when they start.
 */
#include "platform/linux/no_follow_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <array>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstdint>

#include "platform/linux/posix/made_folder.h"
#include "platform/linux/private_group.h"
#include "sdk/src/common/util/root_prefix.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace fs = boost::filesystem;

namespace {

// The components of a path made absolute and normalised; "." and empty ones vanish.
std::vector<std::string> componentsOf(const fs::path& path) {
    std::vector<std::string> components;
    // The work is on the text alone: ".." is folded away before any link is looked at, and a
    // relative path starts at the current folder. "/a/./b/../c/" gives a, c; "/" gives an empty
    // list, which callers use as the sign that there is no name to work on.
    for (const fs::path& element : fs::absolute(path).lexically_normal()) {
        const std::string text = element.string();
        if (!text.empty() && text != "." && text != "/") {
            components.push_back(text);
        }
    }
    return components;
}

// Joins the first count components onto top; count must not exceed their number. With an empty top
// the result is relative, which is why callers put "/" in front, and a count of 0 then yields
// plain "/".
fs::path pathOf(const fs::path& top, const std::vector<std::string>& components, std::size_t count) {
    fs::path path = top;
    for (std::size_t i = 0; i < count; ++i) {
        path /= components[i];
    }
    return path;
}

// Compares whole components, so /a/b is no prefix of /a/bc. Equal lists count as a prefix; callers
// that need something strictly below compare the sizes too. The size test comes first because
// std::equal would otherwise read past the end of whole.
bool isPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& whole) {
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

}  // namespace

// Words the failure for a person. An ELOOP without a path, as set when too many links were
// followed, names no single culprit and so falls through to the system's own message.
std::wstring WalkError::text() const {
    if (code.value() == ELOOP && code.category() == boost::system::system_category() && !at.empty()) {
        std::wstring text = L"'" + utf8ToWide(at.string()) + L"' is a symbolic link";
        if (distrust == LinkDistrust::Owner)
            text += L" owned by another account";
        else if (distrust == LinkDistrust::WritableFolder)
            text += L" in a folder another account can write";
        return text;
    }
    if (distrust == LinkDistrust::FolderOwner && !at.empty())
        return L"'" + utf8ToWide(at.string()) + L"' is a folder owned by another account";
    if (distrust == LinkDistrust::OpenFolder && !at.empty())
        return L"'" + utf8ToWide(at.string()) + L"' is a folder that other accounts can write";
    return utf8ToWide(code.message());
}

// Opens the folder name in parent without following a link there; with createMode a missing one is
// made. Returns an empty descriptor on failure, with error holding ELOOP when the name is a link:
// walkTrustingLinks relies on that to tell a link from other obstacles.
UniqueFd openChildFolder(int parent, const std::string& name, std::optional<mode_t> createMode, int& error) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(::openat(parent, name.c_str(), flags));
    if (!fd && errno == ENOENT && createMode) {
        // Another process may make the same name between the failed open and this call. Only that
        // case, EEXIST, goes on to a second open; a folder made here, or another error, is
        // returned at once.
        fd = makeFolderAt(parent, name, *createMode, error);
        if (fd || error != EEXIST)
            return fd;
        // What took the name meanwhile is used as a folder found there would be.
        fd.reset(::openat(parent, name.c_str(), flags));
    }
    if (fd) {
        // Reached only for a folder that already existed, including one that appeared meanwhile; a
        // freshly made one has returned above.
        if (createMode && !givePlaceMode(fd.get(), *createMode, error))
            return {};
        return fd;
    }
    error = errno;
    // With O_DIRECTORY and O_NOFOLLOW together the error number alone does not tell a link from a
    // plain file, so the entry itself is examined. If it has gone by now, the number from the open
    // stands.
    if (error == ENOTDIR || error == ELOOP) {
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            error = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        }
    }
    return {};
}

// Strictly below: a folder does not lie below itself. Only the spelling of the paths is compared,
// so links are not resolved.
bool liesBelow(const fs::path& target, const fs::path& folder) {
    const std::vector<std::string> folderComponents = componentsOf(folder);
    const std::vector<std::string> targetComponents = componentsOf(target);
    return folderComponents.size() < targetComponents.size() && isPrefix(folderComponents, targetComponents);
}

// Picks the deepest of tops that lies strictly above target: for /a/b/c/d with tops /a and /a/b it
// is /a/b. When none fits, the target's own parent, /a/b/c, is the answer, which leaves
// openParentBelow no folder to walk through.
fs::path trustedTopFor(const fs::path& target, const std::vector<fs::path>& tops) {
    const std::vector<std::string> targetComponents = componentsOf(target);
    const fs::path* best = nullptr;
    std::size_t bestDepth = 0;
    for (const fs::path& top : tops) {
        const std::vector<std::string> topComponents = componentsOf(top);
        if (topComponents.size() < targetComponents.size() && isPrefix(topComponents, targetComponents) &&
            (best == nullptr || topComponents.size() > bestDepth)) {
            best = &top;
            bestDepth = topComponents.size();
        }
    }
    if (best != nullptr) {
        return fs::path("/") / pathOf({}, componentsOf(*best), bestDepth);
    }
    return fs::path("/") /
           pathOf({}, targetComponents, targetComponents.empty() ? 0 : targetComponents.size() - 1);
}

std::optional<OpenParent> openParentBelow(const fs::path& top, const fs::path& target,
                                          std::optional<mode_t> createMode, WalkError& error) {
    error = WalkError{};
    const std::vector<std::string> topComponents = componentsOf(top);
    if (!liesBelow(target, top)) {
        error = WalkError{boost::system::error_code(EINVAL, boost::system::system_category()), target};
        return std::nullopt;
    }
    const fs::path topPath = fs::path("/") / pathOf({}, topComponents, topComponents.size());
    // Without O_NOFOLLOW, since the top is the caller's chosen starting point: links in its own
    // path are followed, and refusal begins with the first component below it.
    UniqueFd folder(::open(topPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder && errno == ENOENT && createMode) {
        // A missing top is made by the walk from "/", where only links of root or the effective
        // user are followed. That walk has filled in error when it fails.
        folder = openFolderTrustingLinks(topPath, {::geteuid()}, createMode, PathCheck::None, error);
        if (!folder)
            return std::nullopt;
    }
    if (!folder) {
        error = WalkError{boost::system::error_code(errno, boost::system::system_category()), topPath};
        return std::nullopt;
    }
    return openParentBelowFolder(std::move(folder), topPath, target, createMode, error);
}

// Takes ownership of top. topPath only tells how many leading components of target the descriptor
// already stands for; it is not compared with the folder that is open.
std::optional<OpenParent> openParentBelowFolder(UniqueFd top, const fs::path& topPath, const fs::path& target,
                                                std::optional<mode_t> createMode, WalkError& error) {
    error = WalkError{};
    const std::vector<std::string> topComponents = componentsOf(topPath);
    const std::vector<std::string> targetComponents = componentsOf(target);
    if (targetComponents.size() <= topComponents.size() || !isPrefix(topComponents, targetComponents)) {
        error = WalkError{boost::system::error_code(EINVAL, boost::system::system_category()), target};
        return std::nullopt;
    }
    UniqueFd folder = std::move(top);
    // Stops before the last component. With topPath /a and target /a/b/c/d it opens b, then c, and
    // returns c with the name "d". Each lookup is relative to the folder just opened, so renaming
    // a folder above cannot divert the next step.
    for (std::size_t i = topComponents.size(); i + 1 < targetComponents.size(); ++i) {
        int number = 0;
        UniqueFd next = openChildFolder(folder.get(), targetComponents[i], createMode, number);
        if (!next) {
            error = WalkError{boost::system::error_code(number, boost::system::system_category()),
                              fs::path("/") / pathOf({}, targetComponents, i + 1)};
            return std::nullopt;
        }
        folder = std::move(next);
    }
    return OpenParent{std::move(folder), targetComponents.back()};
}

namespace {

// The most links one walk follows, as the kernel's own path walk.
constexpr int kMostLinksFollowed = 40;

// Applies a path's components to `components`: "." and empty ones vanish, ".." drops the last one.
void appendComponents(std::vector<std::string>& components, const std::string& text) {
    std::size_t start = 0;
    // The comparison includes text.size() so that the empty piece after a trailing slash is passed
    // over like any other; the step to end + 1 then ends the loop. "../x//y" applied to a, b gives
    // a, x, y.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string component = text.substr(start, end - start);
        if (component == "..") {
            // At the top ".." stays where it is, as it does in "/" itself.
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
}

// Root is trusted even when users is empty, since it can change any of these folders anyway.
bool isTrustedOwner(uid_t owner, const std::vector<uid_t>& users) {
    return owner == 0 || std::find(users.begin(), users.end(), owner) != users.end();
}

// Whether the open folder's access ACL names a user or a group: with such an entry the group bits of
// the mode are the entries' mask, and someone outside the owning group may write.
bool hasNamedAclEntries(int folder) {
    // The kernel's form: a 4-byte version, then 8 bytes an entry (tag, permissions, id), little-endian.
    constexpr std::size_t kHeaderBytes = 4;
    constexpr std::size_t kEntryBytes = 8;
    constexpr std::uint16_t kNamedUser = 0x02;
    constexpr std::uint16_t kNamedGroup = 0x08;
    std::array<unsigned char, 4096> acl{};
    // No ACL, or a file system without them, means the mode bits tell everything; any other
    // failure counts as a named entry, the cautious answer. The buffer holds up to 511 entries
    // after the header.
    const ssize_t size = ::fgetxattr(folder, "system.posix_acl_access", acl.data(), acl.size());
    if (size < 0)
        return errno != ENODATA && errno != ENOTSUP;  // unreadable (or too long to read): assume so
    const auto bytes = static_cast<std::size_t>(size);
    if (bytes < kHeaderBytes || (bytes - kHeaderBytes) % kEntryBytes != 0)
        return true;
    for (std::size_t at = kHeaderBytes; at < bytes; at += kEntryBytes) {
        // The low byte comes first: bytes 08 00 make 0x08, a named group.
        const auto tag = static_cast<std::uint16_t>(acl[at] | acl[at + 1] << 8);
        if (tag == kNamedUser || tag == kNamedGroup)
            return true;
    }
    return false;
}

// Whether no account but root and `users` can write the open folder: others may not; its group may
// only when that group is private to them and no ACL entry lets anyone else in. A sticky folder
// lets nobody else replace a link they do not own.
bool onlyTrustedMayWrite(int folder, const struct stat& holder, const std::vector<uid_t>& users) {
    // Judges write access only; both callers check the folder's owner themselves. Mode 1777 passes
    // here, 0757 fails at the next test, 0755 passes at the one after, and 0775 depends on the
    // group and the ACL.
    if ((holder.st_mode & S_ISVTX) != 0)
        return true;
    if ((holder.st_mode & S_IWOTH) != 0)
        return false;
    // Without the group write bit no ACL entry for a named user or group can grant writing either,
    // because that bit belongs to their mask. The ACL therefore needs no reading here.
    if ((holder.st_mode & S_IWGRP) == 0)
        return true;
    return isPrivateGroup(holder.st_gid, users) && !hasNamedAclEntries(folder);
}

// Why the link `name` in the open folder is not to be followed; nothing when it may be.
std::optional<LinkDistrust> distrustOf(int folder, const std::string& name, const std::vector<uid_t>& users) {
    struct stat link {};
    struct stat holder {};
    // A link that can no longer be examined is treated as one of an untrusted owner.
    if (::fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !isTrustedOwner(link.st_uid, users))
        return LinkDistrust::Owner;
    // The folder's owner matters even when the sticky bit is set, because the owner of a sticky
    // folder may still replace entries of others.
    if (::fstat(folder, &holder) != 0 || !isTrustedOwner(holder.st_uid, users) ||
        !onlyTrustedMayWrite(folder, holder, users))
        return LinkDistrust::WritableFolder;
    return std::nullopt;
}

std::optional<std::string> linkText(int folder, const std::string& name) {
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), text.data(), text.size());
    // readlinkat cuts a long target short without an error, so a result that fills the whole
    // buffer may be incomplete and is refused.
    if (length < 0 || static_cast<std::size_t>(length) >= text.size())
        return std::nullopt;
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

// Returns 0 when the open folder may be used, otherwise an error number. distrust is set only when
// the owner or the write access is the reason; after a failed system call it keeps the caller's
// value.
int checkedPathFolder(int folder, const std::vector<uid_t>& users, LinkDistrust& distrust) {
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return errno;
    if (!isTrustedOwner(info.st_uid, users)) {
        distrust = LinkDistrust::FolderOwner;
        return EPERM;
    }
    if (onlyTrustedMayWrite(folder, info, users))
        return 0;
    // Only a folder of the effective user is repaired; one of root or another trusted user is left
    // alone and refused.
    if (info.st_uid != ::geteuid()) {
        distrust = LinkDistrust::OpenFolder;
        return EPERM;
    }
    // Takes away writing for group and others and keeps the remaining bits: 02775 becomes 02755.
    // Losing the group bit also narrows an ACL's mask, so named entries can no longer write.
    return ::fchmod(folder, info.st_mode & 07777 & ~mode_t{S_IWGRP | S_IWOTH}) == 0 ? 0 : errno;
}

namespace {

// Opens every folder of `folders` in turn from "/", following a link on the way only as
// openParentTrustingLinks says; gives the last one opened ("/" for none). Missing folders are made
// with aboveMode, the last one with lastMode. Folders at or below the root prefix pass
// checkedPathFolder as `check` says.
UniqueFd walkTrustingLinks(const std::vector<std::string>& folders, const std::vector<uid_t>& users,
                           std::optional<mode_t> aboveMode, std::optional<mode_t> lastMode, PathCheck check,
                           WalkError& error) {
    error = WalkError{};
    // Sets error and returns an empty descriptor, so that a failing step can be left with a single
    // return.
    const auto fail = [&error](int number, fs::path at, LinkDistrust distrust = LinkDistrust::Any) {
        error = WalkError{boost::system::error_code(number, boost::system::system_category()), std::move(at),
                          distrust};
        return UniqueFd();
    };
    const std::string root = rootPrefix();
    // Without a root prefix this list is empty and is a prefix of every path, so the check covers
    // "/" as well. With one, the folders above it go unchecked.
    const std::vector<std::string> prefix = componentsOf(root.empty() ? fs::path("/") : fs::path(root));
    // The folders walked so far, none a link, and those still to walk.
    std::vector<std::string> walked;
    std::vector<std::string> ahead(folders.rbegin(), folders.rend());  // the next one last
    // The path of `name` in the open folder, spelled only for a failure.
    const auto pathTo = [&walked](const std::string& name) {
        return fs::path("/") / pathOf({}, walked, walked.size()) / name;
    };
    // Whether the open folder, the last walked, must pass the check and does not; the error is set.
    const auto refused = [&](int folder) {
        // Compares walked, not the descriptor, so walked must be updated together with folder
        // wherever the walk moves.
        if (check == PathCheck::None || !isPrefix(prefix, walked))
            return false;
        LinkDistrust distrust = LinkDistrust::Any;
        const int number = checkedPathFolder(folder, users, distrust);
        if (number != 0)
            fail(number, fs::path("/") / pathOf({}, walked, walked.size()), distrust);
        return number != 0;
    };
    UniqueFd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return fail(errno, "/");
    int linksFollowed = 0;
    while (!ahead.empty()) {
        const std::string name = std::move(ahead.back());
        ahead.pop_back();
        // The open folder is checked before a name is looked up or made in it. The last folder of
        // the walk never gets here, hence the separate test after the loop.
        if (refused(folder.get()))
            return {};
        int number = 0;
        // The name has been taken off already, so an empty ahead means this is the final folder.
        // If that name is a link, its target's components join ahead and the last of them gets
        // lastMode instead.
        UniqueFd next = openChildFolder(folder.get(), name, ahead.empty() ? lastMode : aboveMode, number);
        if (next) {
            walked.push_back(name);
            folder = std::move(next);
            continue;
        }
        if (number != ELOOP)
            return fail(number, pathTo(name));
        // Trust is settled before the link's text is read, so the target of a distrusted link has
        // no influence on the walk.
        if (const std::optional<LinkDistrust> distrust = distrustOf(folder.get(), name, users))
            return fail(ELOOP, pathTo(name), *distrust);
        const std::optional<std::string> text = linkText(folder.get(), name);
        // Forty links are followed and the next one fails, which also ends links that point at
        // each other in a circle. The empty path makes WalkError::text give the system's message
        // instead of blaming one link.
        if (!text || ++linksFollowed > kMostLinksFollowed)
            return fail(text ? ELOOP : ENAMETOOLONG, fs::path());
        // The walk starts again from "/" along the link's target, then goes on with what is left.
        std::vector<std::string> resolved = text->starts_with("/") ? std::vector<std::string>() : walked;
        // With walked a, b, a link reading "../c/d" and e still to come, resolved becomes a, c, d;
        // reversed onto the end of ahead, the walk goes on as a, c, d, e. An absolute target
        // starts from an empty list instead.
        appendComponents(resolved, *text);
        std::reverse(resolved.begin(), resolved.end());
        ahead.insert(ahead.end(), resolved.begin(), resolved.end());
        // walked and folder go back to "/" together, and every folder on the new way is opened and
        // checked afresh.
        walked.clear();
        folder.reset(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder)
            return fail(errno, "/");
    }
    if (check == PathCheck::Through && refused(folder.get()))
        return {};
    return folder;
}

}  // namespace

// Opens the folder that holds target and returns it with the target's last name, which need not
// exist. Folders made on the way all get createMode. A target of "/" has no last name and is
// refused with EINVAL; for /x the folder is "/" itself.
std::optional<OpenParent> openParentOnCheckedPath(const fs::path& target, const std::vector<uid_t>& users,
                                                  std::optional<mode_t> createMode, PathCheck check,
                                                  WalkError& error) {
    error = WalkError{};
    std::vector<std::string> folders = componentsOf(target);
    if (folders.empty()) {
        error = WalkError{boost::system::error_code(EINVAL, boost::system::system_category()), target};
        return std::nullopt;
    }
    std::string name = std::move(folders.back());
    folders.pop_back();
    UniqueFd folder = walkTrustingLinks(folders, users, createMode, createMode, check, error);
    if (!folder)
        return std::nullopt;
    return OpenParent{std::move(folder), std::move(name)};
}

std::optional<OpenParent> openParentTrustingLinks(const fs::path& target, const std::vector<uid_t>& users,
                                                  std::optional<mode_t> createMode, WalkError& error) {
    // Without a path check only the links met are judged; ordinary folders pass whoever owns them
    // or can write them.
    return openParentOnCheckedPath(target, users, createMode, PathCheck::None, error);
}

// Opens folder itself, not its parent. When making is allowed, folderMode goes to the last folder
// alone and missing ones above it get kAboveLocationMode; without folderMode nothing is made.
UniqueFd openFolderTrustingLinks(const fs::path& folder, const std::vector<uid_t>& users,
                                 std::optional<mode_t> folderMode, PathCheck check, WalkError& error) {
    const std::vector<std::string> folders = componentsOf(folder);
    if (folders.empty()) {
        error = WalkError{boost::system::error_code(EINVAL, boost::system::system_category()), folder};
        return {};
    }
    return walkTrustingLinks(folders, users,
                             folderMode ? std::optional<mode_t>(kAboveLocationMode) : std::nullopt,
                             folderMode, check, error);
}

// Links are refused only below the top chosen from tops, so listing a deeper top shortens the
// strict part of the walk.
std::optional<OpenParent> openParentFromTops(const fs::path& target, const std::vector<fs::path>& tops,
                                             std::optional<mode_t> createMode, WalkError& error) {
    return openParentBelow(trustedTopFor(target, tops), target, createMode, error);
}

}  // namespace qm

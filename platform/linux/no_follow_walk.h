// Reaching a path in a shared folder one component at a time from a trusted top, never through a
// symbolic link: a link planted as any folder between the top and the target cannot redirect what is
// done to the target.
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

// Why a link stopped a walk that follows the links it trusts.
enum class LinkDistrust {
    Any,             // the walk follows no link at all
    Owner,           // the link belongs to another account
    WritableFolder,  // the folder holding it belongs to another account, or others may write it
    FolderOwner,     // a folder on a checked path belongs to another account (EPERM)
    OpenFolder,      // a folder on a checked path that the user owns others may write (EPERM)
};

// Which folders of a walk from "/" pass the check of secure paths (checkedPathFolder): none, those
// above the last folder it opens, or those and the last one too.
enum class PathCheck { None, Above, Through };

// The mode of every folder the program makes above a location (the data folder, an install location):
// readable by every account, writable by none but its owner.
inline constexpr mode_t kAboveLocationMode = 0755;

// Why a walk stopped: the system's error (ELOOP when a component is a symbolic link it does not
// follow) and the path of the component at which it stopped.
struct WalkError {
    boost::system::error_code code;
    boost::filesystem::path at;
    LinkDistrust distrust = LinkDistrust::Any;

    explicit operator bool() const noexcept { return static_cast<bool>(code); }
    // "'<at>' is a symbolic link" for a refused link, followed by " owned by another account" or " in
    // a folder another account can write" when the walk follows trusted links; "'<at>' is a folder
    // owned by another account" or "... that other accounts can write" for a folder a checked path
    // refuses; else the system's message.
    std::wstring text() const;
};

// The open folder that holds a target, and the target's name in it.
struct OpenParent {
    UniqueFd folder;
    std::string name;
};

// Opens the folder `name` inside the open folder `parent` without following a link; with createMode,
// a missing folder is made first with exactly that mode (makeFolderAt), whatever the umask; what took
// its name meanwhile is opened as found, and a found folder of this process's user gets that mode
// (givePlaceMode). A symbolic link gives ELOOP, something else that is not a
// folder ENOTDIR. The error is left in `error` (errno value) when nothing is returned.
UniqueFd openChildFolder(int parent, const std::string& name, std::optional<mode_t> createMode, int& error);

// Whether target lies strictly below folder, after lexical normalisation of both.
bool liesBelow(const boost::filesystem::path& target, const boost::filesystem::path& folder);

// The top for a target: the deepest of `tops` that the target lies strictly below, else the target's
// own parent folder. Paths are compared after lexical normalisation.
boost::filesystem::path trustedTopFor(const boost::filesystem::path& target,
                                      const std::vector<boost::filesystem::path>& tops);

// Opens `top` by its path (the folders above it are the caller's choice and may be links), then every
// folder between it and the target's parent with openChildFolder. Folders it makes below `top` get
// createMode exactly; `top` itself, when missing, is reached as openFolderTrustingLinks reaches it and
// made with createMode, the missing folders above it with kAboveLocationMode. `target` is
// absolute, holds no ".." and lies below `top`; its last component is not opened. Nothing when a step fails
// (error set).
std::optional<OpenParent> openParentBelow(const boost::filesystem::path& top,
                                          const boost::filesystem::path& target,
                                          std::optional<mode_t> createMode, WalkError& error);

// Opens "/", then every folder between it and the target's parent, following a symbolic link on the
// way only when the rule of secure-path checks trusts it: the link belongs to root or to one of
// `users`, and so does the folder holding it, which nobody else can write (a sticky folder may be
// writable by others: they cannot replace a link they do not own; its group may write it when the
// group is private to root and `users` (isPrivateGroup) and no ACL entry names a user or group). A trusted
// link's target is walked by the same rule, from "/" or from the folder holding the link; at most 40 links.
// Any other link stops the walk with ELOOP and names it. `target` is absolute, holds no ".." and is not "/";
// its last component is never followed. Folders it makes get createMode exactly.
std::optional<OpenParent> openParentTrustingLinks(const boost::filesystem::path& target,
                                                  const std::vector<uid_t>& users,
                                                  std::optional<mode_t> createMode, WalkError& error);

// openParentBelow from the open folder `top` at `topPath`, which it takes over.
std::optional<OpenParent> openParentBelowFolder(UniqueFd top, const boost::filesystem::path& topPath,
                                                const boost::filesystem::path& target,
                                                std::optional<mode_t> createMode, WalkError& error);

// The check of secure paths on one open folder of a walk that root (or `users`) writes through: it
// belongs to root or to one of `users` and no other account may write it (onlyTrustedMayWrite). A folder
// of this process's own that others may write (left so by an earlier run's umask) is closed to them on
// its descriptor; any other failure is the error EPERM with its LinkDistrust. 0 when it passes.
int checkedPathFolder(int folder, const std::vector<uid_t>& users, LinkDistrust& distrust);

// Opens the folder `folder` itself from "/" by the rule of openParentTrustingLinks, `folder` included
// (a trusted link at its name is followed). With folderMode, missing folders above it are made with
// kAboveLocationMode and `folder` itself with folderMode; without, a missing one fails the walk. `check` says
// which folders must pass checkedPathFolder; only those at or below the root prefix are checked (the folders
// above the prefix are the tests' own).
UniqueFd openFolderTrustingLinks(const boost::filesystem::path& folder, const std::vector<uid_t>& users,
                                 std::optional<mode_t> folderMode, PathCheck check, WalkError& error);

// openParentTrustingLinks with the folders `check` names passing checkedPathFolder (Through: the
// target's parent too), as openFolderTrustingLinks checks them.
std::optional<OpenParent> openParentOnCheckedPath(const boost::filesystem::path& target,
                                                  const std::vector<uid_t>& users,
                                                  std::optional<mode_t> createMode, PathCheck check,
                                                  WalkError& error);

// openParentBelow from trustedTopFor(target, tops).
std::optional<OpenParent> openParentFromTops(const boost::filesystem::path& target,
                                             const std::vector<boost::filesystem::path>& tops,
                                             std::optional<mode_t> createMode, WalkError& error);

}  // namespace qm

// File commands: the seven operations ("create", "copy", "merge", "move", "unzip", "delete",
// "relax") through which every install, update, repair and uninstall changes the file system. They
// run in the user's process first and, when refused for lack of permission, in the elevated command
// process.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/command_result.h"

namespace qm {

// A command: word 0 names the operation, the others are its arguments (paths are UTF-8 file-system
// paths written as wide text).
using CommandWords = std::vector<std::wstring>;

// What the caller of a command knows beyond its words.
struct CommandContext {
    // An open package that "unzip" reads in place of the file its words name: the very file the
    // caller has checked. Not taken over; -1 when none.
    int zipFile = -1;
    // The account the process acts for besides its own (the elevated process serves its parent's
    // user): a package named by path is also trusted when that account owns it.
    std::optional<uid_t> servedUser;
    // "unzip" makes the user's own files (the presets put in the home folder): their modes are the
    // archive's less the umask, as a copy's. The elevated process, which gets the words alone, makes
    // what the prefix tells.
    bool userFiles = false;
};

// Carries out one command and logs "Executing command: " + the word list, each word with its control
// characters escaped (escaped_text.h). On failure errorText is replaced; after success it is left as
// it was. Every target must lie at least three levels below the root once "." and repeated or
// trailing "/" are dropped, and may hold no ".." component. Targets of "create", "copy", "merge",
// "move" (both sides of these three), "unzip" (the package too), "delete" and "relax" are reached
// folder by folder, and the command acts on the folder reached. Below the data folder no link on the
// way from it is followed: a link fails the command ("'<path>' is a symbolic link"). Elsewhere the
// way from "/" follows a link only when it and the folder holding it belong to root, to this process's
// user or to the served user, and nobody else can write that folder unless it is sticky (see
// openParentTrustingLinks); any other link fails the command ("'<path>' is a symbolic link owned by
// another account" or "... in a folder another account can write"). A refused link never asks for
// privileges.
// A package that "unzip" opens by its path must pass the trust rule of trusted_file.h (for the
// context's served user too); otherwise the command fails with "The package is not used: " + why.
// Reentrant, keeps no state and never throws: an exception becomes
// "Error when executing command: " + its text read as UTF-8 (NeedsPrivileges for permission denied),
// except a DamagedArchiveError, which gives Damaged and its text alone.
// errorNumber (when given) receives the error number of the system call that failed, or 0 when the
// failure came from no system call (a refused argument, a damaged package): callers decide by the
// number, not by the text the locale translates.
CommandResult executeCommand(const CommandWords& words, std::wstring& errorText,
                             const CommandContext& context = {}, int* errorNumber = nullptr) noexcept;

// One function per command word; executeCommand calls them and maps their exceptions. errorNumber as
// for executeCommand, set where they fail without an exception.
// create FOLDER: the folder and its missing parents. In the data folder (the data folder itself
// included) it is then open to everyone; elsewhere (the presets folder in the home folder) it has what
// the umask leaves, and loses by its descriptor what an earlier, more open one has beyond that.
CommandResult executeCreateCommand(const CommandWords& words, std::wstring& errorText,
                                   const CommandContext& context = {}, int* errorNumber = nullptr);
// copy SOURCE DESTINATION: recursive copy; an existing destination file is an error.
CommandResult executeCopyCommand(const CommandWords& words, std::wstring& errorText,
                                 const CommandContext& context = {}, int* errorNumber = nullptr);
// merge SOURCE DESTINATION: recursive copy that leaves existing destination files untouched.
CommandResult executeMergeCommand(const CommandWords& words, std::wstring& errorText,
                                  const CommandContext& context = {}, int* errorNumber = nullptr);
// move SOURCE DESTINATION: rename, after creating the destination's missing parents.
CommandResult executeMoveCommand(const CommandWords& words, std::wstring& errorText,
                                 const CommandContext& context = {}, int* errorNumber = nullptr);
// unzip ZIP PREFIX DESTINATION: extractZip of the entries under the prefix (as code with a prefix,
// as data without, as the user's files when the context says so) into a fresh folder
// inside a private folder beside DESTINATION (StagedFolder), held and written through its
// descriptor, which is exchanged with DESTINATION from inside the private folder only once the unpack
// ended without error and wrote at least one file; until then DESTINATION stays as it was. What an
// earlier, killed run left beside it is settled first (settleLeftovers). Messages name DESTINATION,
// never the staged folder. A damaged package gives CommandResult::Damaged (DamagedArchiveError), every other
// failure Failed or NeedsPrivileges.
CommandResult executeUnzipCommand(const CommandWords& words, std::wstring& errorText,
                                  const CommandContext& context = {}, int* errorNumber = nullptr);
// delete PATH: the path and everything below it (a link itself), and what stopped installs left
// beside it (settleLeftovers); nothing there is success.
CommandResult executeDeleteCommand(const CommandWords& words, std::wstring& errorText,
                                   const CommandContext& context = {}, int* errorNumber = nullptr);
// relax PATH: read, write and execute for everyone on the tree, never through links, leaving
// bundles and protected files alone (relax_exclusions.h).
CommandResult executeRelaxCommand(const CommandWords& words, std::wstring& errorText,
                                  const CommandContext& context = {}, int* errorNumber = nullptr);

// Called by "copy", "merge" and "move" once both sides are reached, before anything is copied or
// renamed. For tests only: set it while no command runs; an empty function removes it.
using TransferHook = std::function<void()>;
void setTransferHook(TransferHook hook);

}  // namespace qm

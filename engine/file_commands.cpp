#include "engine/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/escaped_text.h"
#include "engine/quoted_path.h"
#include "engine/relax_exclusions.h"
#include "engine/remove_tree.h"
#include "engine/staged_folder.h"
#include "engine/word_list.h"
#include "engine/zip_extraction.h"
#include "platform/linux/no_follow_walk.h"
#include "platform/linux/posix/process_umask.h"
#include "platform/linux/trusted_file.h"
#include "sdk/src/common/util/copy_recursive.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/path_utils.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "sdk/src/common/util/world_writable.h"

namespace qm {

namespace {

namespace fs = boost::filesystem;
namespace errc = boost::system::errc;
using boost::system::error_code;

const wchar_t* const kCheckFolders = L". Please check installation folders.";

fs::path toPath(const std::wstring& word) {
    return fs::path(wideToUtf8(word));
}

std::wstring plain(const fs::path& path) {
    return utf8ToWide(path.string());
}

std::wstring message(const error_code& error) {
    return utf8ToWide(error.message());
}

bool is(const error_code& error, errc::errc_t condition) {
    return error == condition;
}

bool hasRightWordCount(const CommandWords& words, std::size_t count, std::wstring& errorText) {
    if (words.size() == count) {
        return true;
    }
    errorText = L"Broken " + words.front() + L" command received: " + formatWordList(words);
    return false;
}

// "create", "copy", "merge" and "move" take paths relative to the current folder.
fs::path resolved(const std::wstring& word) {
    const fs::path path = toPath(word);
    return path.has_root_directory() ? path : fs::absolute(path);
}

bool isAbsolute(const fs::path& path, std::wstring& errorText) {
    if (path.has_root_directory()) {
        return true;
    }
    errorText = L"Absolute path required, got: '" + quotedPathText(path) + L"'" + kCheckFolders;
    return false;
}

// Hands the failed call's number to a caller that asked for it.
void report(const error_code& error, int* errorNumber) {
    if (errorNumber != nullptr) {
        *errorNumber = error.value();
    }
}

// A refusal for lack of permission goes to the elevated process; anything else is final.
CommandResult failureFor(const error_code& error, int* errorNumber) {
    report(error, errorNumber);
    return is(error, errc::permission_denied) ? CommandResult::NeedsPrivileges : CommandResult::Failed;
}

// What the folders made on the way to a target are for, which gives their mode.
enum class Making {
    Nothing,  // none is made: a missing one fails the walk
    Data,     // in the data folder open to every account whatever the umask; above it as every folder
              // above a location; elsewhere (the user's home) as the umask makes them
    Code,     // bundles and the folders holding them: never writable by others, always readable
};

// The folders the data folder shares with every account.
constexpr mode_t kSharedFolderMode = 0777;

// Whether target is the data folder or lies below it.
bool inDataFolder(const fs::path& target) {
    return liesBelow(target / "x", Paths::get().dataFolder);
}

bool isDataFolder(const fs::path& target) {
    return inDataFolder(target) && !liesBelow(target, Paths::get().dataFolder);
}

std::optional<mode_t> madeFolderMode(Making making, const fs::path& target) {
    switch (making) {
        case Making::Nothing:
            return std::nullopt;
        case Making::Code:
            return kCodeModeMask;
        case Making::Data:
            break;
    }
    if (isDataFolder(target))
        return kAboveLocationMode;
    return liesBelow(target, Paths::get().dataFolder) ? kSharedFolderMode : lessUmask(kSharedFolderMode);
}

// The accounts whose links a walk outside the data folder follows, besides root's.
std::vector<uid_t> linkOwners(const CommandContext& context) {
    std::vector<uid_t> users{::geteuid()};
    if (context.servedUser) {
        users.push_back(*context.servedUser);
    }
    return users;
}

// Root writes in the data folder and in install locations only through folders no other account can
// change, checked as a key's path is (checkedPathFolder): the data folder is reached from "/" through
// them, and a folder made for a bundle is made below checked folders only.
std::optional<OpenParent> parentOnCheckedPath(const fs::path& target, Making making, WalkError& error,
                                              const CommandContext& context) {
    const std::optional<mode_t> createMode = madeFolderMode(making, target);
    const std::vector<uid_t> users = linkOwners(context);
    if (!inDataFolder(target))
        return openParentOnCheckedPath(target, users, createMode,
                                       making == Making::Code ? PathCheck::Through : PathCheck::None, error);
    const fs::path& data = Paths::get().dataFolder;
    UniqueFd folder = openFolderTrustingLinks(
        data, users, making == Making::Nothing ? std::nullopt : std::optional<mode_t>(kSharedFolderMode),
        PathCheck::Above, error);
    if (!folder)
        return std::nullopt;
    if (isDataFolder(target))
        return openParentOnCheckedPath(target, users, createMode, PathCheck::Through, error);
    return openParentBelowFolder(std::move(folder), data, target, createMode, error);
}

// The open folder holding target; nothing when a step fails, with the error and its text (a link
// on the way: ELOOP, "'<path>' is a symbolic link..."). Below the data folder no link is followed
// on the way from it; elsewhere the way from "/" follows only links that neither another account
// nor a folder it can write decides. Root's way is checked (parentOnCheckedPath).
std::optional<OpenParent> parentOf(const fs::path& target, Making making, error_code& error,
                                   std::wstring& errorText, const CommandContext& context = {}) {
    WalkError walkError;
    const std::optional<mode_t> createMode = madeFolderMode(making, target);
    const fs::path& data = Paths::get().dataFolder;
    std::optional<OpenParent> parent =
        ::geteuid() == 0 ? parentOnCheckedPath(target, making, walkError, context)
        : liesBelow(target, data)
            ? openParentBelow(data, target, createMode, walkError)
            : openParentTrustingLinks(target, linkOwners(context), createMode, walkError);
    if (!parent) {
        error = walkError.code;
        errorText = walkError.text();
    }
    return parent;
}

// The target without ".", empty components and trailing "/", so that neither "/usr/bin/" nor
// "/a/b/c/.." counts as deeper than it is; nothing when it holds a "..".
std::optional<fs::path> normalisedTarget(const fs::path& path) {
    const std::string text = path.string();
    fs::path result = "/";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string component = text.substr(start, end - start);
        if (component == "..") {
            return std::nullopt;
        }
        if (!component.empty() && component != ".") {
            result /= component;
        }
        start = end + 1;
    }
    return result;
}

// The checks every target passes: an absolute path, then the root guard (at least three levels
// below "/"). Gives the normalised target to work on.
std::optional<fs::path> guarded(const fs::path& target, const wchar_t* refusal, std::wstring& errorText) {
    if (!isAbsolute(target, errorText)) {
        return std::nullopt;
    }
    std::optional<fs::path> normal = normalisedTarget(target);
    if (!normal || countPathComponents(*normal) <= 2) {
        errorText = refusal;
        return std::nullopt;
    }
    return normal;
}

struct TransferCommand {
    const wchar_t* refusal;
    const wchar_t* failure;  // "Could not copy '" and the like
};

enum class Transfer { Copy, Merge, Move };

TransferHook& transferHook() {
    static TransferHook hook;
    return hook;
}

CommandResult executeTransfer(const CommandWords& words, std::wstring& errorText, Transfer kind,
                              const CommandContext& context, int* errorNumber) {
    static const TransferCommand kCommands[] = {
        {L"Cannot copy files to root. Please check installation folders.", L"Could not copy '"},
        {L"Cannot merge files to root. Please check installation folders.", L"Could not merge '"},
        {L"Cannot move files to root. Please check installation folders.", L"Could not move '"},
    };
    const TransferCommand& command = kCommands[static_cast<int>(kind)];
    if (!hasRightWordCount(words, 3, errorText)) {
        return CommandResult::Failed;
    }
    const fs::path source = resolved(words[1]);
    const fs::path destination = resolved(words[2]);
    if (!isAbsolute(source, errorText)) {
        return CommandResult::Failed;
    }
    const std::optional<fs::path> target = guarded(destination, command.refusal, errorText);
    if (!target) {
        return CommandResult::Failed;
    }

    // Both sides are reached once, folder by folder, and the operation works on what was reached:
    // a folder on the way swapped for a link afterwards cannot send it elsewhere.
    error_code error;
    std::wstring problem;
    const std::optional<OpenParent> to = parentOf(*target, Making::Data, error, problem, context);
    if (!to) {
        errorText = L"Could not create directory '" + plain(target->parent_path()) + L"': " + problem;
        return failureFor(error, errorNumber);
    }
    const std::wstring failure = command.failure + plain(source) + L"' to '" + plain(destination) + L"': ";
    const std::optional<OpenParent> from =
        parentOf(normalisedTarget(source).value_or(source), Making::Nothing, error, problem, context);
    if (!from) {
        errorText = failure + problem;
        return failureFor(error, errorNumber);
    }
    if (const TransferHook& hook = transferHook()) {
        hook();
    }
    if (kind == Transfer::Move) {
        if (::renameat(from->folder.get(), from->name.c_str(), to->folder.get(), to->name.c_str()) != 0) {
            error = error_code(errno, boost::system::system_category());
        }
    } else {
        // What lands in the user's home gets the modes the umask gives; the data folder keeps the
        // source's, which the start-up's relax opens.
        copyRecursiveAt(from->folder.get(), from->name, to->folder.get(), to->name, error,
                        kind == Transfer::Merge, inDataFolder(*target) ? 0777 : lessUmask(0777));
    }
    if (!error) {
        return CommandResult::Done;
    }
    errorText = failure + message(error);
    return failureFor(error, errorNumber);
}

// Takes from the folder held by the O_PATH descriptor `folder` (whose status is `st`) the permissions
// the umask withholds; adds none.
void closeToUmask(int folder, const struct stat& st, error_code& error) {
    const mode_t mode = st.st_mode & 07777 & ~(processUmask() & 0777);
    if (mode == (st.st_mode & 07777)) {
        return;
    }
    // Opened through the held descriptor, so that the change lands on the folder checked.
    const UniqueFd opened(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened || ::fchmod(opened.get(), mode) != 0) {
        error = error_code(errno, boost::system::system_category());
    }
}

}  // namespace

CommandResult executeCreateCommand(const CommandWords& words, std::wstring& errorText,
                                   const CommandContext& context, int* errorNumber) {
    if (!hasRightWordCount(words, 2, errorText)) {
        return CommandResult::Failed;
    }
    const fs::path folder = resolved(words[1]);
    const std::optional<fs::path> target =
        guarded(folder, L"Cannot create folder in root. Please check installation folders.", errorText);
    if (!target) {
        return CommandResult::Failed;
    }

    const std::wstring createFailure = L"Could not create directory '" + plain(folder) + L"': ";
    error_code error;
    std::wstring problem;
    const std::optional<OpenParent> parent = parentOf(*target, Making::Data, error, problem, context);
    if (!parent) {
        errorText = createFailure + problem;
        return failureFor(error, errorNumber);
    }
    if (::mkdirat(parent->folder.get(), parent->name.c_str(), kSharedFolderMode) != 0 && errno != EEXIST) {
        error = error_code(errno, boost::system::system_category());
        errorText = createFailure + message(error);
        return failureFor(error, errorNumber);
    }
    // The mode changes on what stands there, never behind a link.
    const UniqueFd made(
        ::openat(parent->folder.get(), parent->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!made || ::fstat(made.get(), &st) != 0) {
        error = error_code(errno, boost::system::system_category());
        errorText = createFailure + message(error);
        return failureFor(error, errorNumber);
    }
    if (S_ISLNK(st.st_mode)) {
        // A link standing for the folder (a data folder moved to another disk) is left as it is.
        return CommandResult::Done;
    }
    if (!S_ISDIR(st.st_mode)) {
        // Something other than a folder standing there is no folder created.
        error = error_code(EEXIST, boost::system::system_category());
        errorText = createFailure + message(error);
        report(error, errorNumber);
        return CommandResult::Failed;
    }
    if (inDataFolder(*target)) {
        makeWorldWritableQuiet(made.get(), error);
    } else {
        // No other account shares the user's folders: what the umask takes away stays away.
        closeToUmask(made.get(), st, error);
    }
    if (!error) {
        return CommandResult::Done;
    }
    errorText = L"Could not set permissions on '" + plain(folder) + L"': " + message(error);
    report(error, errorNumber);
    return is(error, errc::permission_denied) || is(error, errc::operation_not_permitted)
               ? CommandResult::NeedsPrivileges
               : CommandResult::Failed;
}

CommandResult executeCopyCommand(const CommandWords& words, std::wstring& errorText,
                                 const CommandContext& context, int* errorNumber) {
    return executeTransfer(words, errorText, Transfer::Copy, context, errorNumber);
}

CommandResult executeMergeCommand(const CommandWords& words, std::wstring& errorText,
                                  const CommandContext& context, int* errorNumber) {
    return executeTransfer(words, errorText, Transfer::Merge, context, errorNumber);
}

CommandResult executeMoveCommand(const CommandWords& words, std::wstring& errorText,
                                 const CommandContext& context, int* errorNumber) {
    return executeTransfer(words, errorText, Transfer::Move, context, errorNumber);
}

namespace {

// The package the caller opened and checked, in a descriptor of this command's own.
UniqueFd duplicateCheckedPackage(int package) {
    UniqueFd fd(::fcntl(package, F_DUPFD_CLOEXEC, 0));
    if (!fd)
        throw std::system_error(errno, std::generic_category(), "Could not use the checked package");
    return fd;
}

// The package its path names, read as it stands: never through a link, never a fifo that would
// block, and only when it may be trusted. Empty with errorText when it is missing or refused; any
// other failure raises and is mapped by executeCommand.
UniqueFd openNamedPackage(const fs::path& zipFile, std::optional<uid_t> servedUser, std::wstring& errorText) {
    error_code error;
    std::wstring problem;
    const std::optional<OpenParent> zipParent =
        parentOf(normalisedTarget(zipFile).value_or(zipFile), Making::Nothing, error, problem);
    UniqueFd zipFd;
    if (zipParent) {
        zipFd.reset(::openat(zipParent->folder.get(), zipParent->name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        error = error_code(zipFd ? 0 : errno, boost::system::system_category());
    }
    if (!zipFd) {
        const int number = error.value() == ENOTDIR ? ENOENT : error.value();
        if (number == ENOENT) {
            errorText = L"Source zip does not exist: '" + quotedPathText(zipFile) + L"'" + kCheckFolders;
            return {};
        }
        if (number == ELOOP || !zipParent) {
            throw fs::filesystem_error(number == ELOOP ? "Refusing to read a zip file through a symbolic link"
                                                       : "Could not open directory",
                                       zipFile, error_code(number, boost::system::system_category()));
        }
        // A package this process may not read is not one it downloaded: not handed to root either.
        throw std::runtime_error("Unable to read zip file: '" + zipFile.string() +
                                 "': " + std::strerror(number));
    }
    // Whoever could replace the named file between its check and this open decides nothing.
    struct stat info {};
    if (::fstat(zipFd.get(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), "Could not read the package's status");
    if (const std::wstring distrust = trustProblem(info, zipFile, servedUser); !distrust.empty()) {
        errorText = L"The package is not used: " + distrust;
        return {};
    }
    return zipFd;
}

}  // namespace

CommandResult executeUnzipCommand(const CommandWords& words, std::wstring& errorText,
                                  const CommandContext& context, int* errorNumber) {
    if (!hasRightWordCount(words, 4, errorText)) {
        return CommandResult::Failed;
    }
    const fs::path zipFile = toPath(words[1]);
    const std::wstring& prefix = words[2];
    const fs::path destination = toPath(words[3]);
    if (!isAbsolute(zipFile, errorText)) {
        return CommandResult::Failed;
    }
    UniqueFd zipFd = context.zipFile >= 0 ? duplicateCheckedPackage(context.zipFile)
                                          : openNamedPackage(zipFile, context.servedUser, errorText);
    if (!zipFd) {
        return CommandResult::Failed;
    }
    const std::optional<fs::path> target =
        guarded(destination, L"Cannot unzip into root. Please check installation folders.", errorText);
    if (!target) {
        return CommandResult::Failed;
    }
    error_code error;
    std::wstring problem;
    const ExtractedContent content = context.userFiles ? ExtractedContent::UserFiles
                                     : prefix.empty()  ? ExtractedContent::Data
                                                       : ExtractedContent::Code;
    const std::optional<OpenParent> parent = parentOf(
        *target, content == ExtractedContent::Code ? Making::Code : Making::Data, error, problem, context);
    if (!parent) {
        errorText = L"Could not create directory '" + plain(target->parent_path()) + L"': " + problem;
        return failureFor(error, errorNumber);
    }
    // The installed copy stays whole until its replacement is: any failure before the swap leaves
    // it as it was and the staged folder is removed.
    StagedFolder staged(parent->folder.get(), parent->name, *target, context.servedUser);
    ZipArchive archive = openZipArchive(std::move(zipFd), zipFile);
    // Written only through the staged folder's own descriptor; messages name the installed path.
    const std::size_t written =
        extractZipEntries(archive, zipFile, prefix, staged.folder(), *target, false, content);
    closeZipArchive(std::move(archive));
    if (written == 0) {
        // A bundle needs a folder that holds a file: nothing else may take the installed one's place.
        throw std::runtime_error("The package holds no files for '" + parent->name + "'");
    }
    staged.replaceInstalled(extractedFolderMode(content));
    return CommandResult::Done;
}

CommandResult executeDeleteCommand(const CommandWords& words, std::wstring& errorText,
                                   const CommandContext& context, int* errorNumber) {
    if (!hasRightWordCount(words, 2, errorText)) {
        return CommandResult::Failed;
    }
    const fs::path path = toPath(words[1]);
    const std::optional<fs::path> target =
        guarded(path, L"Cannot remove files from root. Please check installation folders.", errorText);
    if (!target) {
        return CommandResult::Failed;
    }
    // A link is removed itself, a dangling one too; only true absence is "nothing to delete".
    error_code error;
    std::wstring problem;
    const std::optional<OpenParent> parent = parentOf(*target, Making::Nothing, error, problem, context);
    if (!parent && (is(error, errc::no_such_file_or_directory) || is(error, errc::not_a_directory))) {
        return CommandResult::Done;
    }
    if (parent) {
        // What a stopped install left beside the target goes with it; a copy it left in the target's
        // place is taken as the target.
        settleLeftovers(parent->folder.get(), parent->name, *target, context.servedUser);
        std::string failedAt;
        removeTreeAt(parent->folder.get(), parent->name, error, failedAt);
        if (!error) {
            return CommandResult::Done;
        }
        problem =
            failedAt.empty() ? message(error) : L"'" + plain(*target / failedAt) + L"': " + message(error);
    }
    errorText = L"Could not delete '" + plain(path) + L"': " + problem;
    report(error, errorNumber);
    return is(error, errc::permission_denied) || is(error, errc::operation_not_permitted) ||
                   is(error, errc::directory_not_empty)
               ? CommandResult::NeedsPrivileges
               : CommandResult::Failed;
}

CommandResult executeRelaxCommand(const CommandWords& words, std::wstring& errorText,
                                  const CommandContext& context, int* errorNumber) {
    if (!hasRightWordCount(words, 2, errorText)) {
        return CommandResult::Failed;
    }
    const fs::path path = toPath(words[1]);
    const std::optional<fs::path> target =
        guarded(path, L"Cannot set permissions in root. Please check installation folders.", errorText);
    if (!target) {
        return CommandResult::Failed;
    }
    error_code error;
    std::wstring problem;
    if (const std::optional<OpenParent> parent = parentOf(*target, Making::Nothing, error, problem)) {
        const fs::path& relaxed = *target;
        makeWorldWritableRecursiveAt(parent->folder.get(), parent->name, relaxed, error,
                                     [&relaxed, &context](const fs::path& entry, int fd, bool isFolder) {
                                         return isLeftAloneByRelax(relaxed, entry, fd, isFolder,
                                                                   context.servedUser);
                                     });
        if (!error) {
            return CommandResult::Done;
        }
        problem = message(error);
    }
    errorText = L"Could not set permissions on '" + plain(path) + L"': " + problem;
    report(error, errorNumber);
    // A link on the way is refused for good; the elevated process would refuse it too.
    return is(error, errc::too_many_symbolic_link_levels) ? CommandResult::Failed
                                                          : CommandResult::NeedsPrivileges;
}

void setTransferHook(TransferHook hook) {
    transferHook() = std::move(hook);
}

CommandResult executeCommand(const CommandWords& words, std::wstring& errorText,
                             const CommandContext& context, int* errorNumber) noexcept {
    using Function = CommandResult (*)(const CommandWords&, std::wstring&, const CommandContext&, int*);
    static const std::pair<const wchar_t*, Function> kCommands[] = {
        {L"create", executeCreateCommand}, {L"copy", executeCopyCommand},   {L"merge", executeMergeCommand},
        {L"move", executeMoveCommand},     {L"unzip", executeUnzipCommand}, {L"delete", executeDeleteCommand},
        {L"relax", executeRelaxCommand},
    };
    const wchar_t* const kExecutionError = L"Error when executing command: ";
    if (errorNumber != nullptr) {
        *errorNumber = 0;
    }
    try {
        // In the elevated process the words come from the client: escaped, none can forge a line.
        logInfo(L"Executing command: " + formatEscapedWordList(words));
        if (words.empty()) {
            errorText = L"Empty command received.";
            return CommandResult::Failed;
        }
        for (const auto& [word, function] : kCommands) {
            if (words.front() == word) {
                return function(words, errorText, context, errorNumber);
            }
        }
        errorText = L"Unknown command received: " + formatWordList(words);
        return CommandResult::Failed;
    } catch (const fs::filesystem_error& e) {
        errorText = kExecutionError + utf8ToWide(e.what());
        report(e.code(), errorNumber);
        return e.code() == errc::permission_denied ? CommandResult::NeedsPrivileges : CommandResult::Failed;
    } catch (const std::system_error& e) {
        errorText = kExecutionError + utf8ToWide(e.what());
        if (errorNumber != nullptr && (e.code().category() == std::generic_category() ||
                                       e.code().category() == std::system_category())) {
            *errorNumber = e.code().value();
        }
        return e.code() == std::errc::permission_denied ? CommandResult::NeedsPrivileges
                                                        : CommandResult::Failed;
    } catch (const DamagedArchiveError& e) {
        // Its own sentence ("The package ... is damaged (...)"), which the task completes once it has
        // discarded the package.
        errorText = utf8ToWide(e.what());
        return CommandResult::Damaged;
    } catch (const std::exception& e) {
        errorText = kExecutionError + utf8ToWide(e.what());
        return CommandResult::Failed;
    } catch (...) {
        errorText = L"Unknown error when executing command.";
        return CommandResult::Failed;
    }
}

}  // namespace qm

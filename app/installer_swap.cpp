/*
 * Swaps in a new installer copy in two stages, so that the installed one is touched only once its
 * successor is complete. stageArchive and stageBundleCopy each make a StagedInstaller through
 * makeStaged, fill it through its folder descriptor and return it, or return null. The caller then
 * calls putInPlace on that object, which renames within the data folder through the descriptor
 * held since construction. Failures end as log lines and a null or false result; only the
 * constructor and version() let exceptions out.
 */
#include "app/installer_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <string>
#include <system_error>

#include <boost/system/error_code.hpp>

#include "engine/remove_tree.h"
#include "engine/zip_extraction.h"
#include "platform/linux/bundle_info.h"
#include "sdk/src/common/util/copy_recursive.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

namespace fs = boost::filesystem;
using boost::system::error_code;

std::wstring quoted(const fs::path& path) {
    return L"'" + utf8ToWide(path.string()) + L"'";
}

void logFileError(std::wstring_view what, const error_code& error) {
    logWarning(std::wstring(what) + L": " + utf8ToWide(error.message()));
}

error_code lastError() {
    return error_code(errno, boost::system::generic_category());
}

UniqueFd openDataFolder(const InstallerLocations& locations) {
    UniqueFd folder(::open(locations.installed.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        // Kept before the message is built, because the string work below may change errno.
        const int number = errno;
        throw std::system_error(
            number, std::generic_category(),
            "Could not open the data folder '" + locations.installed.parent_path().string() + "'");
    }
    return folder;
}

// The private folder and the copy's folder in it; nothing, with a warning, when they cannot be made.
std::unique_ptr<StagedInstaller> makeStaged(const InstallerLocations& locations) {
    // Turns the constructor's exceptions into a warning and null, so both staging functions have a
    // single failure test.
    try {
        return std::make_unique<StagedInstaller>(locations);
    } catch (const std::exception& e) {
        logWarning(L"Could not make a staging folder for " + quoted(locations.installed) + L": " +
                   utf8ToWide(e.what()));
    }
    return nullptr;
}

}  // namespace

void removeLeftover(const fs::path& path, std::wstring_view foundLine) {
    // Looks at the name itself, so a link whose target is gone still counts as something to
    // remove.
    if (!existsNoFollow(path)) {
        return;
    }
    logInfo(foundLine);
    error_code error;
    removeTree(path, error);
    if (error) {
        logFileError(L"Could not remove " + quoted(path), error);
    }
}

// The members are built in the order the class declares them: the data folder must be open before
// staged_ is given its descriptor. They are destroyed in reverse, so staged_ goes while that
// descriptor is still open. Keep dataFolder_ declared before staged_.
StagedInstaller::StagedInstaller(const InstallerLocations& locations)
    : locations_(locations),
      dataFolder_(openDataFolder(locations)),
      staged_(dataFolder_.get(), locations.installed.filename().string(), locations.installed) {}

std::uint32_t StagedInstaller::version() const {
    // The copy lies in a folder no other account can enter: the way down from its descriptor is ours.
    return BundleInfo::fromBundle("/proc/self/fd/" + std::to_string(folder())).version;
}

// Only the last elements of the paths are used, relative to dataFolder_, so current and the old
// copy must both lie directly in the data folder. Without a current copy there is nothing to move
// aside, and nothing to put back later.
bool StagedInstaller::putInPlace(const std::optional<fs::path>& current) {
    const std::string old = locations_.old.filename().string();
    const std::string currentName = current ? current->filename().string() : std::string();
    if (current) {
        logInfo(L"Moving old version aside...");
        error_code error;
        // An earlier old copy must go first, because a rename cannot replace a folder that still
        // has contents.
        removeTreeAt(dataFolder_.get(), old, error);
        // The rename is tried only after a removal without error, and its errno is taken at once,
        // before logging can change it.
        if (!error && ::renameat(dataFolder_.get(), currentName.c_str(), dataFolder_.get(), old.c_str()) != 0)
            error = lastError();
        if (error) {
            logFileError(L"Could not move " + quoted(*current) + L" to " + quoted(locations_.old), error);
            // Nothing has been renamed yet, so the current copy still has its own name and needs
            // no way back.
            return false;
        }
    }
    logInfo(L"Copying new version...");
    try {
        staged_.replaceInstalled(kCodeModeMask);
        return true;
    } catch (const std::exception& e) {
        logWarning(L"Could not put the new copy at " + quoted(locations_.installed) + L": " +
                   utf8ToWide(e.what()));
    }
    // Reached only when replaceInstalled threw. The old copy returns to the name it was found
    // under, which need not be the installed name. If this rename fails too, the copy stays under
    // the old name and the log tells so.
    if (current && ::renameat(dataFolder_.get(), old.c_str(), dataFolder_.get(), currentName.c_str()) != 0) {
        logFileError(L"Could not put " + quoted(*current) + L" back", lastError());
    }
    return false;
}

std::unique_ptr<StagedInstaller> stageArchive(const ZipArchive& archive,
                                              const InstallerLocations& locations) {
    std::unique_ptr<StagedInstaller> staged = makeStaged(locations);
    if (!staged) {
        return nullptr;
    }
    // If extraction throws, staged is destroyed on the way out and its private folder goes with
    // it, so a half-unpacked copy never reaches the caller.
    try {
        extractZipEntries(archive, locations.update, L"", staged->folder(), locations.installed, false,
                          ExtractedContent::Code);
        return staged;
    } catch (const std::exception& e) {
        logWarning(L"The installer archive is damaged, not using it: " + utf8ToWide(e.what()));
    }
    return nullptr;
}

std::unique_ptr<StagedInstaller> stageBundleCopy(const fs::path& source,
                                                 const InstallerLocations& locations) {
    // The source is opened before anything is staged, so a bad source leaves no folder to clean
    // up. O_NOFOLLOW refuses a link as the last element of the path, and O_DIRECTORY refuses a
    // plain file.
    const UniqueFd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) {
        logFileError(L"Could not open " + quoted(source), lastError());
        return nullptr;
    }
    std::unique_ptr<StagedInstaller> staged = makeStaged(locations);
    if (!staged) {
        return nullptr;
    }
    error_code error;
    // Each entry made with its final mode through its folder's descriptor: no walk after the copy.
    copyFolderContentsAt(from.get(), staged->folder(), error, kCodeModeMask);
    // Returning null here drops staged, and the partial copy with it.
    if (error) {
        logFileError(L"Could not copy " + quoted(source) + L" to " + quoted(locations.installed), error);
        return nullptr;
    }
    return staged;
}

}  // namespace qm

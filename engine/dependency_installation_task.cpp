#include "engine/dependency_installation_task.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <exception>
#include <optional>
#include <utility>

#include "engine/command_task.h"
#include "engine/dependency_paths.h"
#include "engine/package_check.h"
#include "engine/path_component.h"
#include "platform/linux/posix/small_file_reader.h"
#include "sdk/src/common/util/atomic_file_writer.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/number_format.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/task_wait.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace fs = boost::filesystem;

namespace {

// Shared by the user's process and the elevated command process.
constexpr mode_t kMarkerFileMode = 0666;

bool existsNoFollow(const fs::path& path) {
    // A link in place of the folder or marker counts as something to replace.
    return fs::exists(fs::symlink_status(path));
}

// Every account can put its own in the data folder: only what root or this account made is an install
// of this program's.
bool madeByThisProgram(const struct stat& info) {
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

// Whether a folder (no link) that this program made stands at `path`.
bool installedFolderAt(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && madeByThisProgram(info);
}

}  // namespace

DependencyInstallationTask::DependencyInstallationTask(CommandClient& commandClient, std::wstring name,
                                                       std::wstring packageFile)
    : commandClient_(&commandClient),
      name_(std::move(name)),
      packageFile_(std::move(packageFile)),
      package_(packageFile_, true) {}

// A failed task's Error is logged by the ErrorHandler the executor reports it to; only an Error that
// nobody reports is logged here, so each failure is logged once.
TaskState DependencyInstallationTask::fail(Error error, TaskState state) {
    setError(std::move(error));
    if (state != TaskState::Failed) {
        logWarning(this->error().describe());
    }
    return state;
}

TaskState DependencyInstallationTask::run() {
    const std::wstring installFailed = L"Could not install additional files (" + name_ + L").";
    std::optional<Error> invalid;
    if (const auto problem = dependencyNameProblem(name_)) {
        invalid = invalidPathComponentError(L"dependency name", name_, *problem);
    } else {
        invalid = firstInvalidPathComponent({{L"package file name", packageFile_}});
    }
    if (invalid) {
        return fail(Error(installFailed).setCause(*invalid), TaskState::Failed);
    }

    const boost::shared_ptr<FileFuture> future = package_.start();
    // Waiting here a moment keeps the worker from spinning while the file downloads.
    waitForTaskEnd(*future, std::chrono::milliseconds(20));
    const TaskState loaded = future->state();
    if (loaded == TaskState::Failed || loaded == TaskState::Cancelled) {
        return fail(Error(L"Could not load additional files (" + name_ + L").").setCause(future->error()),
                    TaskState::Failed);
    }
    if (loaded != TaskState::Done) {
        return TaskState::Running;
    }
    // The download state is not consulted: a stale cached package still serves.

    const Paths& paths = Paths::get();
    const fs::path folder = dependencyFolder(paths, name_);
    const fs::path marker = dependencyMarkerFile(paths, name_);
    // Only a package that unpacks whole may take the installed files' place.
    const fs::path package = future->localPath();
    CheckedPackage checked = checkPackage(*future, L"");
    if (checked.problem) {
        if (!existsNoFollow(folder)) {
            removeStaleMarker(marker);
        }
        return fail(Error(installFailed).setCause(*checked.problem), TaskState::Failed);
    }

    if (installedFolderAt(folder) && utf8ToWide(readMarker(marker)) == packageFile_) {
        return TaskState::Done;
    }
    // Anything else at the name, another account's folder or link included, the unzip replaces whole.

    // The unzip puts the new files in the old ones' place only once they are whole, so the old
    // marker goes with the old files until then.
    const auto unzip = CommandTask::makeUnzip(*commandClient_, package, L"", folder, std::move(checked.file));
    unzip->runToCompletion();
    if (!unzip->error().empty()) {
        setError(Error(installFailed)
                     .setCause(unzip->damaged() ? discardDamagedPackage(package, unzip->error())
                                                : unzip->error()));
        if (unzip->state() != TaskState::Failed) {
            logWarning(error().describe());
        }
    }
    if (unzip->state() == TaskState::Done) {
        writeMarker(marker);
    } else if (!existsNoFollow(folder)) {
        removeStaleMarker(marker);
    }
    return unzip->state();
}

std::string DependencyInstallationTask::readMarker(const fs::path& marker) const {
    try {
        if (existsNoFollow(marker)) {
            struct stat info {};
            std::string content = readSmallFile(marker, kMaxMarkerSize, &info);
            if (madeByThisProgram(info)) {
                return content;
            }
            logInfo(L"Ignoring \"" + utf8ToWide(marker.string()) + L"\": another account made it");
        }
    } catch (const std::exception& e) {
        logWarning(L"Could not load \"" + utf8ToWide(marker.string()) + L"\".\n" + utf8ToWide(e.what()));
    }
    return {};
}

// A marker left without its folder may name this very package: beside a partly unpacked folder it
// would make the next install skip the dependency and hide the damage from the repair screen.
void DependencyInstallationTask::removeStaleMarker(const fs::path& marker) const {
    boost::system::error_code error;
    if (!fs::exists(fs::symlink_status(marker, error))) {
        return;
    }
    const auto remove = CommandTask::makeDelete(*commandClient_, marker);
    remove->runToCompletion();
    if (remove->state() != TaskState::Done) {
        logWarning(L"Could not remove \"" + utf8ToWide(marker.string()) + L"\".\n" +
                   remove->error().describe());
    }
}

void DependencyInstallationTask::writeMarker(const fs::path& marker) const {
    try {
        fs::create_directories(marker.parent_path());
        writeFileAtomically(marker, wideToUtf8(packageFile_), kMarkerFileMode);
    } catch (const std::exception& e) {
        logWarning(L"Could not save \"" + utf8ToWide(marker.string()) + L"\".\n" + utf8ToWide(e.what()));
    }
}

std::wstring DependencyInstallationTask::statusText() const {
    const boost::shared_ptr<FileFuture> current = package_.future();
    if (current && current->state() != TaskState::Done) {
        const NumberFormat whole{};
        return L"Downloading additional files (" + formatNumber(whole, current->progress() * 100.0F) + L"%)";
    }
    return L"Installing additional files...";
}

std::wstring DependencyInstallationTask::missingFilesText() const {
    const std::wstring missing = L"Some additional files (" + name_ + L") are missing.";
    if (dependencyNameProblem(name_)) {
        return missing;
    }
    const Paths& paths = Paths::get();
    for (const fs::path& path : {dependencyFolder(paths, name_), dependencyMarkerFile(paths, name_)}) {
        boost::system::error_code error;
        const auto status = fs::status(path, error);
        if (error || !fs::exists(status)) {
            return missing;
        }
    }
    return {};
}

}  // namespace qm

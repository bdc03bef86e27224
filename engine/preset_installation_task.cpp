#include "engine/preset_installation_task.h"

#include <fcntl.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/command_task.h"
#include "engine/package_check.h"
#include "engine/path_component.h"
#include "engine/product_name.h"
#include "engine/user_bank_folder.h"
#include "sdk/src/common/util/task_wait.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace fs = boost::filesystem;

namespace {

// The package's folder of Audio Unit presets, which goes to the user's bank folder.
constexpr const wchar_t* kAuPresets = L"AUPresets";

}  // namespace

PresetInstallationTask::PresetInstallationTask(CommandClient& commandClient, std::wstring id,
                                               std::wstring displayName, std::wstring presetsPackageFile,
                                               fs::path presetsFolder)
    : commandClient_(&commandClient),
      id_(std::move(id)),
      displayName_(std::move(displayName)),
      shownName_(productName(displayName_, id_)),
      presetsPackageFile_(std::move(presetsPackageFile)),
      presetsFolder_(std::move(presetsFolder)),
      package_(presetsPackageFile_, false) {}

TaskState PresetInstallationTask::run() {
    // Everything a path is made of is checked before anything is loaded or touched.
    std::optional<Error> invalid =
        firstInvalidPathComponent({{L"plug-in id", id_},
                                   {L"presets package file name", presetsPackageFile_},
                                   {L"plug-in name", displayName_}});
    std::optional<fs::path> bankFolder;
    if (!invalid) {
        bankFolder = userBankFolder(displayName_);
        if (!bankFolder) {
            invalid = Error(L"The home folder is not known: HOME is not set to an absolute path.");
        }
    }
    if (invalid) {
        setError(Error(L"Could not install factory presets for " + shownName_ + L".").setCause(*invalid));
        return TaskState::Failed;
    }

    const boost::shared_ptr<FileFuture> future = package_.start();
    // Waiting here a moment keeps the worker from spinning while the file downloads.
    waitForTaskEnd(*future, std::chrono::milliseconds(20));
    const TaskState loaded = future->state();
    if (loaded == TaskState::Failed || loaded == TaskState::Cancelled) {
        // Logged by the ErrorHandler the executor reports the failed task to.
        setError(Error(L"Could not load factory presets for " + shownName_ + L".").setCause(future->error()));
        return TaskState::Failed;
    }
    if (loaded != TaskState::Done) {
        return TaskState::Running;
    }
    // The download state is not consulted: presets from an older cached package are still wanted.

    // Only a package that unpacks whole may take the installed presets' place.
    const fs::path package = future->localPath();
    CheckedPackage checked = checkPackage(*future, L"");
    if (checked.problem) {
        setError(
            Error(L"Could not install factory presets for " + shownName_ + L".").setCause(*checked.problem));
        return TaskState::Failed;
    }

    // Whether there are Audio Unit presets for the home folder is the package's to say: the data folder
    // is every account's to fill.
    const std::optional<PackageProblem> noAuPresets = packageProblem(checked.file.get(), package, kAuPresets);
    if (noAuPresets && noAuPresets->kind != PackageProblem::Kind::Lacking) {
        setError(Error(L"Could not install factory presets for " + shownName_ + L".")
                     .setCause(noAuPresets->error));
        return TaskState::Failed;
    }
    UniqueFd forHome;
    if (!noAuPresets) {
        forHome.reset(::fcntl(checked.file.get(), F_DUPFD_CLOEXEC, 0));
        if (!forHome) {
            const int number = errno;
            setError(Error(L"Could not install factory presets for " + shownName_ + L".")
                         .setCause(Error(L"Could not use the checked package: " +
                                         utf8ToWide(std::strerror(number)))));
            return TaskState::Failed;
        }
    }

    // The unzip puts the new presets in the old ones' place only once they are whole.
    const auto unzip =
        CommandTask::makeUnzip(*commandClient_, package, L"", presetsFolder_, std::move(checked.file));
    // The bank folder is filled from the package itself, never from the unpacked copy in the data
    // folder, where any account may have added to it or changed it meanwhile.
    const auto unzipForHome = noAuPresets
                                  ? nullptr
                                  : CommandTask::makeUnzipForUser(*commandClient_, package, kAuPresets,
                                                                  *bankFolder, std::move(forHome));
    for (const auto& command : {unzip, unzipForHome}) {
        if (!command) {
            continue;
        }
        command->runToCompletion();
        if (command->state() != TaskState::Done) {
            setError(Error(L"Could not install factory presets for " + shownName_ + L".")
                         .setCause(command->damaged() ? discardDamagedPackage(package, command->error())
                                                      : command->error()));
            return command->state();
        }
    }
    if (noAuPresets) {
        return TaskState::Done;
    }
    // The unpacked folder may belong to root after an elevated unzip, so even its removal is a
    // command.
    const auto remove = CommandTask::makeDelete(*commandClient_, presetsFolder_ / kAuPresets);
    remove->runToCompletion();
    if (remove->state() != TaskState::Done) {
        setError(
            Error(L"Could not install factory presets for " + shownName_ + L".").setCause(remove->error()));
        return remove->state();
    }
    return TaskState::Done;
}

std::wstring PresetInstallationTask::statusText() const {
    return L"Installing " + shownName_ + L"...";
}

std::wstring PresetInstallationTask::missingFilesText() const {
    boost::system::error_code error;
    const auto status = fs::status(presetsFolder_, error);
    if (error || !fs::exists(status)) {
        return shownName_ + L" presets are missing.";
    }
    return {};
}

}  // namespace qm

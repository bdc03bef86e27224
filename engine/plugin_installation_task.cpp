#include "engine/plugin_installation_task.h"

#include <boost/filesystem/operations.hpp>
#include <boost/shared_ptr.hpp>
#include <optional>
#include <utility>

#include "engine/command_task.h"
#include "engine/package_check.h"
#include "engine/path_component.h"
#include "engine/product_name.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/task_wait.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

Error withCause(std::wstring message, const Error& cause) {
    Error error(std::move(message));
    error.setCause(cause);
    return error;
}

}  // namespace

PluginInstallationTask::PluginInstallationTask(CommandClient& commandClient, std::wstring id,
                                               std::wstring displayName, std::wstring fileName,
                                               std::wstring packageFile, InstallLocation location)
    : commandClient_(&commandClient),
      id_(std::move(id)),
      shownName_(productName(displayName, id_)),
      fileName_(std::move(fileName)),
      packageFile_(std::move(packageFile)),
      location_(std::move(location)),
      package_(packageFile_, true) {}

// Not logged here: the executor hands a failed task's Error to the ErrorHandler in force, which logs
// it, so each failure is logged once.
TaskState PluginInstallationTask::fail(Error error) {
    setError(std::move(error));
    return TaskState::Failed;
}

TaskState PluginInstallationTask::run() {
    if (auto invalid = firstInvalidPathComponent(
            {{L"plug-in file name", fileName_}, {L"package file name", packageFile_}})) {
        return fail(withCause(L"Could not install " + shownName_ + L".", *invalid));
    }

    const boost::shared_ptr<FileFuture> future = package_.start();
    // Waiting here a moment keeps the worker from spinning while the file downloads.
    waitForTaskEnd(*future, std::chrono::milliseconds(20));
    const TaskState loaded = future->state();
    if (loaded == TaskState::Failed || loaded == TaskState::Cancelled) {
        return fail(withCause(L"Could not install " + shownName_ + L".", future->error()));
    }
    if (loaded != TaskState::Done) {
        return TaskState::Running;
    }
    if (future->downloadState() != TaskState::Done) {
        return fail(withCause(L"Could not fetch " + shownName_ + L".", future->downloadError()));
    }

    // Only a package that unpacks whole may take the installed bundle's place.
    const boost::filesystem::path package = future->localPath();
    const std::wstring prefix = fileName_ + L"." + location_.settingsKey;
    CheckedPackage checked = checkPackage(*future, prefix);
    if (checked.problem) {
        return fail(withCause(L"Could not install " + shownName_ + L".", *checked.problem));
    }

    if (location_.format == PluginFormat::Core) {
        const auto create = CommandTask::makeCreate(*commandClient_, Paths::get().presetsFolder);
        create->runToCompletion();
        if (create->state() != TaskState::Done) {
            logWarning(create->error().describe());
        }
    }

    // The unzip puts the new bundle in the old one's place only once it is whole.
    const auto unzip = CommandTask::makeUnzip(*commandClient_, package, prefix,
                                              bundlePath(location_, fileName_), std::move(checked.file));
    unzip->runToCompletion();
    // A file-system error names paths only: the message says which product it stopped.
    if (unzip->damaged()) {
        setError(withCause(L"Could not install " + shownName_ + L".",
                           discardDamagedPackage(package, unzip->error())));
    } else if (!unzip->error().empty()) {
        setError(withCause(L"Could not install " + shownName_ + L".", unzip->error()));
    }
    return unzip->state();
}

std::wstring PluginInstallationTask::statusText() const {
    if (location_.format == PluginFormat::Bank) {
        return L"Installing Content Bank \"" + shownName_ + L"\"...";
    }
    return L"Installing " + shownName_ + L"...";
}

std::wstring PluginInstallationTask::missingFilesText() const {
    const std::wstring missing = shownName_ + L" is missing " + location_.displayName + L" files.";
    // A name that leads elsewhere is never looked up: nothing of this plug-in can be there.
    if (pathComponentProblem(fileName_)) {
        return missing;
    }
    boost::system::error_code error;
    const auto status = boost::filesystem::status(bundlePath(location_, fileName_), error);
    if (error || !boost::filesystem::exists(status)) {
        return missing;
    }
    return {};
}

}  // namespace qm

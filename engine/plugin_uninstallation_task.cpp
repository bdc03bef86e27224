#include "engine/plugin_uninstallation_task.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "engine/command_task.h"
#include "engine/path_component.h"
#include "engine/product_name.h"

namespace qm {

namespace {

// Closing programs helps only where another program may hold the bundle: the delete met a busy file,
// or was refused for lack of rights and the elevated side, which had them, failed too. A shortage of
// this machine's own (descriptors, memory, space, a read error) is named without the advice, and so is
// an elevated side that never started (no elevation command, the authorisation refused): its cause
// says what to do. Decided by the system's error number, which no locale translates.
bool programsMayBeInTheWay(const CommandTask& remove) {
    if (remove.escalated()) {
        return remove.answeredByElevatedSide();
    }
    const std::optional<int> number = remove.error().chainErrorNumber();
    return number == EBUSY || number == ETXTBSY;
}

}  // namespace

PluginUninstallationTask::PluginUninstallationTask(CommandClient& commandClient, std::wstring id,
                                                   std::wstring displayName, std::wstring fileName,
                                                   InstallLocation location,
                                                   std::vector<boost::shared_ptr<const Task>> prerequisites)
    : commandClient_(&commandClient),
      id_(std::move(id)),
      shownName_(productName(displayName, id_)),
      fileName_(std::move(fileName)),
      location_(std::move(location)),
      prerequisites_(std::move(prerequisites)) {}

TaskState PluginUninstallationTask::run() {
    for (const auto& prerequisite : prerequisites_) {
        if (prerequisite->state() != TaskState::Done) {
            return TaskState::Cancelled;
        }
    }
    if (auto invalid = firstInvalidPathComponent({{L"plug-in file name", fileName_}})) {
        Error error(L"Could not remove " + shownName_ + L".");
        error.setCause(std::move(*invalid));
        setError(std::move(error));
        return TaskState::Failed;
    }
    const auto remove = CommandTask::makeDelete(*commandClient_, bundlePath(location_, fileName_));
    remove->runToCompletion();
    if (!remove->error().empty()) {
        std::wstring message = L"Could not remove " + shownName_ + L".";
        if (programsMayBeInTheWay(*remove)) {
            message +=
                L"\nIf any programs are currently open that may be using any plugins, please close them "
                L"and try again.";
        } else if (remove->escalated()) {
            message += L"\nIt needs administrator rights, which could not be obtained.";
        }
        Error error(std::move(message));
        error.setCause(remove->error());
        setError(std::move(error));
    }
    return remove->state();
}

std::wstring PluginUninstallationTask::statusText() const {
    return L"Uninstalling " + shownName_ + L"...";
}

}  // namespace qm

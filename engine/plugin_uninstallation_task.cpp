#include "engine/plugin_uninstallation_task.h"

#include <utility>

#include "engine/command_task.h"
#include "engine/path_component.h"
#include "engine/product_name.h"

namespace qm {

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
        Error error(L"Could not remove " + shownName_ +
                    L".\nIf any programs are currently open that may be using any plugins, please close them "
                    L"and try again.");
        error.setCause(remove->error());
        setError(std::move(error));
    }
    return remove->state();
}

std::wstring PluginUninstallationTask::statusText() const {
    return L"Uninstalling " + shownName_ + L"...";
}

}  // namespace qm

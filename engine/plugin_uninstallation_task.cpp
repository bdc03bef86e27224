#include "engine/plugin_uninstallation_task.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "engine/command_task.h"
#include "engine/path_component.h"
#include "engine/product_name.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// Closing programs helps only where another program may hold the bundle: the delete was refused for
// lack of rights (and went on to the elevated side) or met a busy file. A shortage of this machine's
// own (descriptors, memory, space, a read error) is named without the advice.
bool programsMayBeInTheWay(const CommandTask& remove) {
    if (remove.escalated()) {
        return true;
    }
    for (const int busy : {EBUSY, ETXTBSY}) {
        const std::wstring reason = utf8ToWide(std::strerror(busy));
        for (const Error* error = &remove.error(); error; error = error->cause.get()) {
            for (const auto& entry : error->entries) {
                if (entry.second.find(reason) != std::wstring::npos) {
                    return true;
                }
            }
        }
    }
    return false;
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
        Error error(
            L"Could not remove " + shownName_ +
            (programsMayBeInTheWay(*remove)
                 ? L".\nIf any programs are currently open that may be using any plugins, please close "
                   L"them and try again."
                 : L"."));
        error.setCause(remove->error());
        setError(std::move(error));
    }
    return remove->state();
}

std::wstring PluginUninstallationTask::statusText() const {
    return L"Uninstalling " + shownName_ + L"...";
}

}  // namespace qm

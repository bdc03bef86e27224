/*
 * Loads the catalogue through one shared task and keeps its result for lookups. reload() connects
 * onReloadDone to the task and submits it; that handler either replaces the lists and emits
 * changed, or drops the task and leaves the lists as they were. After a successful load, the
 * engine version follows the plug-in "core" through onCoreChanged.
 */
#include "engine/plugin_repository.h"

#include <algorithm>
#include <stdexcept>

#include "engine/plugin_reload_task.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/error_handler.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/task_executor.h"

namespace qm {

namespace {

constexpr std::wstring_view kCoreId = L"core";

}  // namespace

PluginRepository::PluginRepository() = default;

// The plug-in and the task are shared and may outlive the repository, yet their events were given
// this.
PluginRepository::~PluginRepository() {
    if (core_) {
        core_->installedChanged.disconnect(tokens_.eventToken());
    }
    if (reloadTask_) {
        reloadTask_->finished.disconnect(tokens_.eventToken());
    }
}

boost::shared_ptr<PluginReloadTask> PluginRepository::reload() {
    if (reloadTask_) {
        return reloadTask_;
    }
    reloadTask_ = PluginReloadTask::create();
    // Connected before the submission, since the task may finish inside submit.
    reloadTask_->finished.then(tokens_.eventToken(), this, &PluginRepository::onReloadDone);
    // The immediate executor has run the task and called onReloadDone when this returns.
    ContextScope::get<TaskExecutor>()->submit(reloadTask_);
    return reloadTask_;
}

boost::shared_ptr<Plugin> PluginRepository::find(std::wstring_view id) const {
    const auto found = std::find_if(plugins_.begin(), plugins_.end(),
                                    [id](const auto& plugin) { return plugin->id() == id; });
    return found == plugins_.end() ? nullptr : *found;
}

// The reference points into releases_ and holds only until that vector is assigned again.
const Release& PluginRepository::findRelease(std::uint32_t version) const {
    const auto found = std::find_if(releases_.begin(), releases_.end(),
                                    [version](const Release& release) { return release.version == version; });
    if (found == releases_.end()) {
        throw std::runtime_error("Unable to find release in PluginRepository");
    }
    return *found;
}

const Release& PluginRepository::latestRelease() const {
    // Relies on releases_ being sorted highest first: with 12 (preview), 11 and 10, it stops at
    // 11.
    const auto found = std::find_if(releases_.begin(), releases_.end(),
                                    [](const Release& release) { return !release.preview; });
    if (found == releases_.end()) {
        throw std::runtime_error("No releases found");
    }
    return *found;
}

void PluginRepository::onReloadDone(Task& task) {
    // The cast holds because this handler is connected only to a PluginReloadTask.
    auto& reload = static_cast<PluginReloadTask&>(task);
    if (reload.state() != TaskState::Done) {
        Error error(L"Could not load plugin information.");
        error.setCause(reload.error());
        // Forgotten first, so a handler that reloads at once starts over.
        reloadTask_.reset();
        if (ContextScope::isRegistered<ErrorHandler>()) {
            ContextScope::get<ErrorHandler>()->fatalError(error);
        } else {
            logWarning(error.describe());
        }
        return;
    }
    // Must come before core_ is replaced, while the old plug-in can still be reached.
    if (core_) {
        core_->installedChanged.disconnect(tokens_.eventToken());
    }
    servedFromCache_ = reload.servedFromCache();
    plugins_ = reload.plugins();
    releases_ = reload.releases();
    // Searches the plugins_ just assigned, so it cannot move above that line.
    core_ = find(kCoreId);
    if (core_) {
        core_->installedChanged.then(tokens_.eventToken(), this, &PluginRepository::onCoreChanged);
        installedCoreVersion_ = core_->installedVersion();
    } else {
        installedCoreVersion_ = 0;
    }
    // Emitted last, so handlers see lists, core_ and version from the same load.
    changed.emit(*this);
}

// Updates the stored version only; changed is not emitted.
void PluginRepository::onCoreChanged(Plugin& core) {
    installedCoreVersion_ = core.installedVersion();
}

}  // namespace qm

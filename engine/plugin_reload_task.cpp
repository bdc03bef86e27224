#include "engine/plugin_reload_task.h"

#include <utility>

#include "engine/plugin_index_file.h"
#include "engine/release_index.h"
#include "net/data_loader.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/task_wait.h"

namespace qm {

boost::shared_ptr<PluginReloadTask> PluginReloadTask::create() {
    return create(*ContextScope::get<Configuration>());
}

boost::shared_ptr<PluginReloadTask> PluginReloadTask::create(Configuration configuration) {
    return boost::shared_ptr<PluginReloadTask>(new PluginReloadTask(std::move(configuration)));
}

PluginReloadTask::PluginReloadTask(Configuration configuration) : configuration_(std::move(configuration)) {}

// Not logged here: the repository reports the failure ("Could not load plugin information.", with
// this Error as its cause) to the ErrorHandler, or logs it when none is registered.
TaskState PluginReloadTask::fail(Error error) {
    setError(std::move(error));
    return TaskState::Failed;
}

TaskState PluginReloadTask::run() {
    if (!future_) {
        DataLoader& loader = *ContextScope::get<DataLoader>();
        cacheOnlyLoader_ = loader.readsOnlyTheCache();
        future_ = loader.load(L"files/releases/index.json", L"index.json", true, false);
    }
    // Waiting here a moment keeps the worker from spinning while the file downloads.
    waitForTaskEnd(*future_, std::chrono::milliseconds(20));
    const TaskState loaded = future_->state();
    if (loaded == TaskState::Failed || loaded == TaskState::Cancelled) {
        return fail(future_->error());
    }
    if (loaded != TaskState::Done) {
        return TaskState::Running;
    }
    // An offline loader reports its reads as done downloads, yet the index never came from the server.
    servedFromCache_ = cacheOnlyLoader_ || future_->downloadState() != TaskState::Done;

    // The loader leaves room after the bytes, so the reader takes them where they lie.
    const std::string& bytes = future_->data();
    ReleaseIndex index = ReleaseIndex::read(bytes, bytes.capacity() - bytes.size());
    if (index.releases.empty()) {
        return fail(Error(L"Could not load release information."));
    }
    future_.reset();
    if (index.newestPlugins) {
        writePluginIndex(pluginIndexPath(), *index.newestPlugins);
    }
    // Nobody else sees these plug-ins before the repository publishes them.
    for (const auto& plugin : index.plugins) {
        plugin->rescanInstalled(configuration_);
    }
    releases_ = std::move(index.releases);
    plugins_ = std::move(index.plugins);
    return TaskState::Done;
}

}  // namespace qm

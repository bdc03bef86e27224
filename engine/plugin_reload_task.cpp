#include "engine/plugin_reload_task.h"

#include <exception>
#include <system_error>
#include <utility>

#include "engine/plugin_index_file.h"
#include "engine/release_index.h"
#include "net/data_loader.h"
#include "net/file_read_error.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/task_wait.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// The user sees only an error's messages: what a step threw says what failed and why, where the
// generic "Unexpected error." would hide it.
Error unreadableIndex(const FileFuture& future, const std::wstring& why) {
    return Error(L"Could not read the release index '" + utf8ToWide(future.localPath().string()) + L"': " +
                 why);
}

}  // namespace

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
        // The loader's own Error names the file and the cause (a download, a read of the cache).
        return fail(future_->error());
    }
    if (loaded != TaskState::Done) {
        return TaskState::Running;
    }
    // An offline loader reports its reads as done downloads, yet the index never came from the server.
    servedFromCache_ = cacheOnlyLoader_ || future_->downloadState() != TaskState::Done;

    // The loader leaves room after the bytes, so the reader takes them where they lie.
    ReleaseIndex index;
    try {
        const std::string& bytes = future_->data();
        index = ReleaseIndex::read(bytes, bytes.capacity() - bytes.size());
    } catch (const FileReadError& e) {
        Error error(utf8ToWide(e.what()));
        if (e.number() != 0) {
            error.setErrorNumber(e.number());
        }
        return fail(std::move(error));
    } catch (const std::exception& e) {
        return fail(unreadableIndex(*future_, utf8ToWide(e.what())));
    }
    if (index.releases.empty()) {
        return fail(Error(L"Could not load release information."));
    }
    future_.reset();
    if (index.newestPlugins) {
        try {
            writePluginIndex(pluginIndexPath(), *index.newestPlugins);
        } catch (const std::system_error& e) {
            return fail(Error(utf8ToWide(e.what())).setErrorNumber(e.code().value()));
        }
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

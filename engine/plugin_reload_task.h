// PluginReloadTask: fetches the release index through the registered DataLoader and reads it into
// releases and plug-ins on the executor's worker, writes the newest plug-in list back to the data
// folder and finds what is installed, before the repository publishes the result on the main thread.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "engine/configuration.h"
#include "engine/plugin.h"
#include "engine/release.h"
#include "net/file_future.h"
#include "sdk/src/common/util/installer_task.h"

namespace qm {

class PluginReloadTask final : public InstallerTask {
  public:
    // With a copy of the registered Configuration, taken now (main thread): the configuration screen
    // may replace the registered one while the task runs.
    static boost::shared_ptr<PluginReloadTask> create();
    // With the given table, used to find installed bundles.
    static boost::shared_ptr<PluginReloadTask> create(Configuration configuration);

    // The first step asks the DataLoader for "files/releases/index.json" (cache path "index.json",
    // stale copies allowed, no reuse). Running while the file is on its way; then in one step:
    // - the load failed or was cancelled: its Error as the loader gave it (it names the file and the
    //   cause, with the system's error number where a system call failed), and Failed;
    // - the file's bytes cannot be read: the read's text ("Error reading file '<path>': [errno] <text>")
    //   with the number, and Failed;
    // - the index does not read (ReleaseIndex::read): "Could not read the release index '<local path>':
    //   <the reader's text>", and Failed;
    // - no release at all: "Could not load release information.", and Failed;
    // A failure is logged once, by the repository that reports it.
    // - otherwise the newest plug-in list is written to pluginIndexPath() (a failure fails the task
    //   with writePluginIndex's text, "Could not write '<path>': <the system's reason>" or the like, and
    //   the number),
    //   every plug-in is rescanned against the table, and Done.
    TaskState run() override;

    // Always 0.
    float progress() const override { return 0.0F; }
    // Always empty.
    std::wstring statusText() const override { return {}; }

    // What the task read; valid once it has ended Done.
    const std::vector<Release>& releases() const noexcept { return releases_; }
    const std::vector<boost::shared_ptr<Plugin>>& plugins() const noexcept { return plugins_; }
    // True until the index has been received; then whether its download did not succeed or the
    // loader reads only the download cache (an offline run).
    bool servedFromCache() const noexcept { return servedFromCache_; }

  private:
    explicit PluginReloadTask(Configuration configuration);

    TaskState fail(Error error);

    const Configuration configuration_;
    boost::shared_ptr<FileFuture> future_;
    // The loader that gave future_ never asks the server.
    bool cacheOnlyLoader_ = false;
    std::vector<Release> releases_;
    std::vector<boost::shared_ptr<Plugin>> plugins_;
    bool servedFromCache_ = true;
};

}  // namespace qm

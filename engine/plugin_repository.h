// PluginRepository: the catalogue service: the plug-ins and releases read from the release index,
// whether the index came from the download cache, and the installed version of the engine. One
// instance per registration; it lives and is used on the main thread.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/plugin.h"
#include "engine/release.h"
#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/event_token_provider.h"

namespace qm {

class PluginReloadTask;
class Task;

class PluginRepository {
  public:
    // Empty: no plug-ins, no releases, no engine.
    PluginRepository();
    // Leaves the engine plug-in's event and the pending reload's event.
    ~PluginRepository();
    PluginRepository(const PluginRepository&) = delete;
    PluginRepository& operator=(const PluginRepository&) = delete;

    // Emitted after every successful reload.
    EventSlot<PluginRepository&> changed;

    // The reload task of the last reload that has not failed, returned unchanged when there is one (a
    // catalogue that loaded once is never loaded again). Otherwise a new task, taking a copy of the
    // registered Configuration now, is submitted to the registered TaskExecutor and returned as
    // stored after the submission: under the ImmediateTaskExecutor a failed load has already
    // cleared it, so an empty pointer comes back.
    boost::shared_ptr<PluginReloadTask> reload();

    // The plug-in with exactly this id, or an empty pointer.
    boost::shared_ptr<Plugin> find(std::wstring_view id) const;
    // The release of that version; throws std::runtime_error "Unable to find release in
    // PluginRepository" when there is none.
    const Release& findRelease(std::uint32_t version) const;
    // The first release that is not a preview (the highest such version); throws std::runtime_error
    // "No releases found" when there is none.
    const Release& latestRelease() const;
    // The installed version of the plug-in "core"; 0 when it is not installed or not in the index.
    std::uint32_t installedCoreVersion() const noexcept { return installedCoreVersion_; }

    // One per product id, in the order of first appearance in the index.
    const std::vector<boost::shared_ptr<Plugin>>& plugins() const noexcept { return plugins_; }
    // Highest version first; equal versions in index order.
    const std::vector<Release>& releases() const noexcept { return releases_; }
    // The index was read from the download cache because its download did not succeed.
    bool servedFromCache() const noexcept { return servedFromCache_; }

  private:
    // The reload task's finished event (main thread): publish what it read, or report the failure as
    // fatal ("Could not load plugin information.") and forget the task so a later reload starts over.
    void onReloadDone(Task& task);
    void onCoreChanged(Plugin& core);

    EventTokenProvider tokens_;
    std::vector<boost::shared_ptr<Plugin>> plugins_;
    boost::shared_ptr<PluginReloadTask> reloadTask_;
    std::vector<Release> releases_;
    bool servedFromCache_ = false;
    std::uint32_t installedCoreVersion_ = 0;
    // The plug-in "core" whose installedChanged the repository follows.
    boost::shared_ptr<Plugin> core_;
};

}  // namespace qm

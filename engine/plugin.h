// Plugin: one product of the catalogue (a plug-in, the engine "core" or a content bank): what the
// release index says about it, where and at which version it is installed, and which of its install
// or uninstall tasks are still running. Always owned through a shared pointer; its handlers die with it.
#pragma once

#include <boost/container/flat_set.hpp>
#include <boost/property_tree/ptree_fwd.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/enable_shared_from_raw.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/plugin_color.h"
#include "engine/plugin_format.h"
#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/plugin_task.h"

namespace qm {

struct Configuration;
class Task;

class Plugin : public boost::enable_shared_from_raw {
  public:
    // Release versions, ascending; a catalogue adds one per release and product, so no node each.
    using Versions = boost::container::flat_set<std::uint32_t>;

    // What the first package entry of a product says about it.
    struct Description {
        std::wstring id;
        std::wstring displayName;
        std::wstring fileName;
        std::wstring tagLine;
        bool free = false;
        std::uint32_t color = kDefaultPluginColor;
    };

    // A fileName that is not one path component throws std::runtime_error: bundle paths are built
    // from it.
    explicit Plugin(Description description);
    // Reads "id", "displayName" and "fileName" of a package entry (each required: a missing one throws
    // the property-tree error), "tagLine" (default empty), "free" (true only for the text "true") and
    // "color" (pluginColorFromText). A fileName that is not one path component throws
    // std::runtime_error: bundle paths are built from it.
    explicit Plugin(const boost::property_tree::ptree& entry);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Emitted at the end of every rescanInstalled.
    EventSlot<Plugin&> installedChanged;
    // Emitted by nothing here; the front end's tile connects a highlight animation to it.
    EventSlot<Plugin&> highlightRequested;
    // Emitted by install and uninstall once their tasks are submitted.
    EventSlot<Plugin&> taskListChanged;

    const std::wstring& id() const noexcept { return id_; }
    const std::wstring& displayName() const noexcept { return displayName_; }
    // The bundle is fileName + "." + the location's extension.
    const std::wstring& fileName() const noexcept { return fileName_; }
    // Opaque ARGB.
    std::uint32_t color() const noexcept { return color_; }
    // Kinds of location in which the last rescan found the bundle.
    const std::set<PluginFormat>& installedFormats() const noexcept { return installedFormats_; }
    // Tasks of the running installs and uninstalls, in submission order.
    const std::vector<boost::shared_ptr<PluginTask>>& pendingTasks() const noexcept { return pendingTasks_; }
    // The highest release version that holds the plug-in; 0 before one is recorded.
    std::uint32_t latestVersion() const noexcept { return latestVersion_; }
    // The lowest version the last rescan found; 0 when not installed.
    std::uint32_t installedVersion() const noexcept { return installedVersion_; }
    const Versions& releaseVersions() const noexcept { return releaseVersions_; }
    // Format identifiers any release offers, compared with InstallLocation::id.
    const std::set<std::wstring, std::less<>>& formats() const noexcept { return formats_; }
    bool free() const noexcept { return free_; }
    const std::wstring& tagLine() const noexcept { return tagLine_; }

    void addReleaseVersion(std::uint32_t version);
    void addFormat(std::wstring format);
    bool hasFormat(std::wstring_view format) const;
    bool isInRelease(std::uint32_t version) const;
    bool isInstalled() const noexcept { return installedVersion_ != 0; }
    bool hasPendingTasks() const noexcept { return !pendingTasks_.empty(); }

    // Against the installed engine of the registered PluginRepository: false when this plug-in is
    // installed; else true when no engine is installed or when a release with this plug-in has the
    // engine's version.
    bool canInstallWithInstalledCore() const;
    // True when an engine is installed and no release with this plug-in has its version.
    bool isIncompatibleWithInstalledCore() const;

    // The tasks that install the given release with the registered Configuration, PluginRepository and
    // CommandClient, without submitting them: presets first (when the release has a presets package),
    // then one per enabled location the package offers, in table order, then one per dependency the
    // release maps (a name it does not map is logged "URL not found for dependency: <name>"). No
    // package of this plug-in in the release: none. Throws "Unable to find release in
    // PluginRepository" for an unknown release.
    std::vector<boost::shared_ptr<PluginTask>> createInstallTasks(std::uint32_t releaseVersion) const;
    // Submits createInstallTasks to the registered TaskExecutor, tracking each task, then emits
    // taskListChanged; returns the tasks submitted. Throws, before submitting anything, what
    // createInstallTasks throws.
    // When every tracked task has ended the plug-in forgets them and rescans. Under the background
    // executor that is once, after the last task of all running batches; under the immediate executor
    // each task has ended when it is submitted, so the plug-in rescans after every task.
    std::vector<boost::shared_ptr<PluginTask>> install(std::uint32_t releaseVersion);
    // Submits one uninstallation per enabled location whose id the plug-in offers, tracking each task,
    // then emits taskListChanged; returns the tasks submitted.
    std::vector<boost::shared_ptr<PluginTask>> uninstall();
    // Moves the bundles from the places of `from` to those of the registered Configuration (a place
    // is an enabled row's format and folder), with the package of the given release: first one
    // installation per place the registered table has and `from` has not, then one uninstallation per
    // place of `from` the registered table has not, each of which takes the old bundle out only when
    // every installation of the move has ended Done. Places both tables have are not touched.
    // Returns the tasks submitted, tracked as by install, and emits taskListChanged; nothing (no task,
    // no event) when the release has no package of this plug-in, or when a bundle found in a place
    // that moves would have no new place of its kind (the package lacks that format): the plug-in
    // then stays where it is. Throws "Unable to find release in PluginRepository" for an unknown
    // release.
    std::optional<std::vector<boost::shared_ptr<PluginTask>>> move(std::uint32_t releaseVersion,
                                                                   const Configuration& from);

    // Looks for the bundle in every enabled location whose id the plug-in offers: installedVersion
    // becomes the lowest version found (the bundle's Info.plist version; a content bank counts as
    // latestVersion; a version that cannot be read counts as 1) and installedFormats the formats
    // found. Emits installedChanged, also when nothing changed. This form reads the registered
    // Configuration (main thread).
    void rescanInstalled();
    // The same against the given table: a reload task uses the copy it took when it was made.
    void rescanInstalled(const Configuration& configuration);

  private:
    // Every tracked task has ended: forget them all and rescan. The event of a task already
    // forgotten changes nothing, so a batch whose tasks are handed back together rescans once.
    void onTaskDone(Task& task);
    void track(const boost::shared_ptr<PluginTask>& task);

    std::wstring id_;
    std::wstring displayName_;
    std::wstring fileName_;
    std::uint32_t color_;
    std::set<PluginFormat> installedFormats_;
    std::vector<boost::shared_ptr<PluginTask>> pendingTasks_;
    std::uint32_t latestVersion_ = 0;
    std::uint32_t installedVersion_ = 0;
    Versions releaseVersions_;
    std::set<std::wstring, std::less<>> formats_;
    bool free_ = false;
    std::wstring tagLine_;
};

}  // namespace qm

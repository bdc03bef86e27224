/*
 * Represents one product of the catalogue: it turns requests to install, uninstall or move into
 * tasks, and reads from the disk what is installed. Those requests pass their tasks through track,
 * which lists them in pendingTasks_, subscribes onTaskDone and submits them. When all listed tasks
 * have ended, the list is cleared and rescanInstalled looks at the bundles again and emits
 * installedChanged. The configuration, repository, command client and executor are taken from
 * ContextScope when needed, so they must be registered first. Formats must have been added before
 * uninstalling or scanning, which both pass over rows that hasFormat denies.
 */
#include "engine/plugin.h"

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/ptree.hpp>
#include <stdexcept>
#include <utility>

#include "engine/command_client.h"
#include "engine/configuration.h"
#include "engine/dependency_installation_task.h"
#include "engine/path_component.h"
#include "engine/plugin_color.h"
#include "engine/plugin_installation_task.h"
#include "engine/plugin_repository.h"
#include "engine/plugin_uninstallation_task.h"
#include "engine/preset_installation_task.h"
#include "platform/linux/bundle_info.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/task_executor.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace {

// The get without a default throws when the key is missing, so an entry lacking its id, display
// name or file name gives no Plugin. optionalText gives an empty text instead.
std::wstring requiredText(const pt::ptree& entry, const char* key) {
    return utf8ToWide(entry.get<std::string>(key));
}

std::wstring optionalText(const pt::ptree& entry, const char* key) {
    return utf8ToWide(entry.get<std::string>(key, std::string()));
}

std::uint32_t colorOf(const pt::ptree& entry) {
    const auto color = entry.get_optional<std::string>("color");
    return color ? pluginColorFromText(utf8ToWide(*color)) : kDefaultPluginColor;
}

// Runs in the constructor's initialiser list, so a refused name throws before any Plugin exists.
// The methods that build a bundle's path can therefore rely on fileName_ being a single component.
std::wstring checkedFileName(std::wstring fileName) {
    if (const auto problem = pathComponentProblem(fileName)) {
        throw std::runtime_error(wideToUtf8(L"Invalid plug-in file name '" + fileName + L"': " + *problem));
    }
    return fileName;
}

}  // namespace

Plugin::Plugin(Description description)
    : id_(std::move(description.id)),
      displayName_(std::move(description.displayName)),
      fileName_(checkedFileName(std::move(description.fileName))),
      color_(description.color),
      free_(description.free),
      tagLine_(std::move(description.tagLine)) {}

// The product is free only when the text is exactly "true"; a missing key, "1" or "TRUE" gives
// false.
Plugin::Plugin(const pt::ptree& entry)
    : Plugin(Description{requiredText(entry, "id"), requiredText(entry, "displayName"),
                         requiredText(entry, "fileName"), optionalText(entry, "tagLine"),
                         entry.get<std::string>("free", std::string()) == "true",
                         colorOf(entry)}) {}

// Versions may be added in any order: adding 3 after 5 does not lower latestVersion_.
void Plugin::addReleaseVersion(std::uint32_t version) {
    releaseVersions_.insert(version);
    latestVersion_ = std::max(latestVersion_, version);
}

void Plugin::addFormat(std::wstring format) {
    formats_.insert(std::move(format));
}

bool Plugin::hasFormat(std::wstring_view format) const {
    return formats_.find(format) != formats_.end();
}

bool Plugin::isInRelease(std::uint32_t version) const {
    return releaseVersions_.contains(version);
}

// False for a product already installed, whatever the core. A core version of 0 sets no limit;
// otherwise the product must be in that very release: with releases 3 and 4, a core of 5 gives
// false.
bool Plugin::canInstallWithInstalledCore() const {
    if (isInstalled()) {
        return false;
    }
    const std::uint32_t core = ContextScope::get<PluginRepository>()->installedCoreVersion();
    return core == 0 || isInRelease(core);
}

// Not the opposite of canInstallWithInstalledCore: an installed product whose releases include the
// core's version gets false from both.
bool Plugin::isIncompatibleWithInstalledCore() const {
    const std::uint32_t core = ContextScope::get<PluginRepository>()->installedCoreVersion();
    return core != 0 && !isInRelease(core);
}

// Only builds the tasks; nothing is tracked or submitted until install does it. A release without
// a package for this product gives an empty list.
std::vector<boost::shared_ptr<PluginTask>> Plugin::createInstallTasks(std::uint32_t releaseVersion) const {
    const Configuration& configuration = *ContextScope::get<Configuration>();
    const PluginRepository& repository = *ContextScope::get<PluginRepository>();
    CommandClient& client = *ContextScope::get<CommandClient>();

    const Release& release = repository.findRelease(releaseVersion);
    std::vector<boost::shared_ptr<PluginTask>> tasks;
    const auto found = release.packages.find(id_);
    if (found == release.packages.end()) {
        return tasks;
    }
    const PluginPackage& package = found->second;

    if (!package.packagePresets.empty()) {
        tasks.push_back(boost::shared_ptr<PluginTask>(
            new PresetInstallationTask(client, id_, displayName_, package.packagePresets.wide(),
                                       factoryPresetsFolder(Paths::get(), id_))));
    }
    // One task for each enabled place whose id the package offers, all with the same package file:
    // two such places give two tasks.
    for (const InstallLocation& row : configuration.locations) {
        if (row.enabled && package.formats.contains(row.id)) {
            tasks.push_back(boost::shared_ptr<PluginTask>(new PluginInstallationTask(
                client, id_, displayName_, fileName_, package.packageMac.wide(), row)));
        }
    }
    // A dependency that the release does not map is logged and left out, and the product's other
    // tasks are still made.
    for (const std::wstring& name : package.dependencies) {
        const auto mapped = release.dependencies.find(name);
        if (mapped == release.dependencies.end()) {
            logWarning(L"URL not found for dependency: " + name);
            continue;
        }
        tasks.push_back(
            boost::shared_ptr<PluginTask>(new DependencyInstallationTask(client, name, mapped->second)));
    }
    return tasks;
}

// The whole list is built before the first task is tracked, so an exception while building leaves
// nothing submitted.
std::vector<boost::shared_ptr<PluginTask>> Plugin::install(std::uint32_t releaseVersion) {
    std::vector<boost::shared_ptr<PluginTask>> tasks = createInstallTasks(releaseVersion);
    for (const auto& task : tasks) {
        track(task);
    }
    taskListChanged.emit(*this);
    return tasks;
}

std::vector<boost::shared_ptr<PluginTask>> Plugin::uninstall() {
    const Configuration& configuration = *ContextScope::get<Configuration>();
    CommandClient& client = *ContextScope::get<CommandClient>();
    std::vector<boost::shared_ptr<PluginTask>> tasks;
    for (const InstallLocation& row : configuration.locations) {
        // Goes by the formats known for the product, not by installedFormats_, so a task is also
        // made for a place where the last scan found nothing.
        if (row.enabled && hasFormat(row.id)) {
            tasks.push_back(boost::shared_ptr<PluginTask>(
                new PluginUninstallationTask(client, id_, displayName_, fileName_, row)));
            track(tasks.back());
        }
    }
    taskListChanged.emit(*this);
    return tasks;
}

// Gives nothing when the release has no package for the product, or when an installed kind would
// lose its place. Both are found out before any task is submitted, so the installed files and
// pendingTasks_ are then as before.
std::optional<std::vector<boost::shared_ptr<PluginTask>>> Plugin::move(std::uint32_t releaseVersion,
                                                                       const Configuration& from) {
    // The new table must already be registered when move is called; from is the table being left.
    const Configuration& to = *ContextScope::get<Configuration>();
    const PluginRepository& repository = *ContextScope::get<PluginRepository>();
    CommandClient& client = *ContextScope::get<CommandClient>();

    const Release& release = repository.findRelease(releaseVersion);
    const auto found = release.packages.find(id_);
    if (found == release.packages.end()) {
        return std::nullopt;
    }
    const PluginPackage& package = found->second;
    // Two rows are the same place when format and folder agree, whatever their ids. The folders
    // are compared without looking at the disk, so two spellings of one folder count as two
    // places.
    const auto holds = [](const Configuration& table, const InstallLocation& place) {
        return std::any_of(table.locations.begin(), table.locations.end(), [&](const InstallLocation& row) {
            return row.enabled && row.format == place.format && row.folder.compare(place.folder) == 0;
        });
    };
    // Differs from stays in asking the package too. A kind that stays but is not offered is still
    // wanted by the new table, yet this package cannot supply it.
    const auto offers = [&](PluginFormat format) {
        return std::any_of(to.locations.begin(), to.locations.end(), [&](const InstallLocation& row) {
            return row.enabled && row.format == format && package.formats.contains(row.id);
        });
    };
    const auto stays = [&](PluginFormat format) {
        return std::any_of(to.locations.begin(), to.locations.end(),
                           [&](const InstallLocation& row) { return row.enabled && row.format == format; });
    };

    // Each departure is given the complete list of arrivals, which is why the installs are worked
    // out first.
    std::vector<boost::shared_ptr<const Task>> arrivals;
    std::vector<boost::shared_ptr<PluginTask>> tasks;
    // A new place, or a kept one the product is missing from: a move leaves it in every enabled place.
    for (const InstallLocation& row : to.locations) {
        if (row.enabled && package.formats.contains(row.id) &&
            (!holds(from, row) || !installedFormats_.contains(row.format))) {
            tasks.push_back(boost::shared_ptr<PluginTask>(new PluginInstallationTask(
                client, id_, displayName_, fileName_, package.packageMac.wide(), row)));
            arrivals.push_back(tasks.back());
        }
    }
    std::vector<boost::shared_ptr<PluginTask>> departures;
    for (const InstallLocation& row : from.locations) {
        // A place enabled in both tables is left alone. Only one that the new table lacks can lose
        // its bundle.
        if (!row.enabled || !hasFormat(row.id) || holds(to, row)) {
            continue;
        }
        // A kind still installed elsewhere must find its new place in this package, or it would be lost.
        if (stays(row.format) && !offers(row.format)) {
            // For example, a kind moves from folder A to folder B but the package does not hold
            // it: if it is installed the whole move is given up, if not only this row is passed
            // over.
            if (installedFormats_.contains(row.format)) {
                return std::nullopt;
            }
            continue;
        }
        departures.push_back(boost::shared_ptr<PluginTask>(
            new PluginUninstallationTask(client, id_, displayName_, fileName_, row, arrivals)));
    }
    // Departures go last, so every install is submitted before the first removal.
    tasks.insert(tasks.end(), departures.begin(), departures.end());
    for (const auto& task : tasks) {
        track(task);
    }
    taskListChanged.emit(*this);
    return tasks;
}

void Plugin::track(const boost::shared_ptr<PluginTask>& task) {
    // Listing and subscribing come before submitting: an executor that runs the task at once emits
    // finished inside submit, and onTaskDone ignores a task that is not listed. With such an
    // executor each task ends alone, so three tasks bring three scans; when all three are listed
    // before the first ends, there is one.
    pendingTasks_.push_back(task);
    task->finished.then(boost::shared_from_raw(this), this, &Plugin::onTaskDone);
    // The immediate executor has run the task and emitted its event when this returns.
    ContextScope::get<TaskExecutor>()->submit(task);
}

void Plugin::onTaskDone(Task& task) {
    // An event from a task no longer listed, such as one arriving after the list was cleared, must
    // not start another scan.
    const bool tracked = std::any_of(pendingTasks_.begin(), pendingTasks_.end(),
                                     [&task](const auto& pending) { return pending.get() == &task; });
    if (!tracked) {
        return;
    }
    // With two of three tasks ended nothing happens yet; the third one's event starts the scan.
    const bool allEnded = std::all_of(pendingTasks_.begin(), pendingTasks_.end(),
                                      [](const auto& pending) { return isEndState(pending->state()); });
    if (!allEnded) {
        return;
    }
    // Cleared before the scan, because a handler of installedChanged may start new tasks, which a
    // later clear would drop. The list may also hold the last reference to the task, so it is not
    // used after this.
    pendingTasks_.clear();
    rescanInstalled();
}

void Plugin::rescanInstalled() {
    // A copy: a handler of installedChanged may replace the registered configuration.
    const Configuration configuration = *ContextScope::get<Configuration>();
    rescanInstalled(configuration);
}

// Results gather in local variables and reach the members together just before the signal, so its
// handlers do not see a half-finished scan. The signal is emitted even when nothing changed.
void Plugin::rescanInstalled(const Configuration& configuration) {
    std::uint32_t installed = 0;
    std::set<PluginFormat> found;
    for (const InstallLocation& row : configuration.locations) {
        if (!row.enabled || !hasFormat(row.id)) {
            continue;
        }
        const fs::path bundle = bundlePath(row, fileName_);
        boost::system::error_code error;
        // A missing bundle is not a status_error: it comes back as not found and is passed over
        // below without a warning.
        const fs::file_status status = fs::status(bundle, error);
        if (status.type() == fs::status_error) {
            // Not readable (for example a folder the user may not enter): not counted as installed.
            logWarning(L"Could not check '" + utf8ToWide(bundle.string()) + L"': " +
                       utf8ToWide(error.message()));
            continue;
        }
        if (!fs::exists(status)) {
            continue;
        }
        // A bank's version is not read from its bundle; it is taken to be the latest one known for
        // the product.
        std::uint32_t version =
            row.format == PluginFormat::Bank ? latestVersion_ : BundleInfo::fromBundle(bundle).version;
        // 0 is kept for "nothing found", so a bundle that exists without a version counts as 1.
        if (version == 0) {
            version = 1;
        }
        // The oldest bundle decides: versions 7 and 5 give 5. The first one found is taken as it
        // is, since the minimum with the starting 0 would stay 0.
        installed = installed == 0 ? version : std::min(installed, version);
        found.insert(row.format);
    }
    installedVersion_ = installed;
    installedFormats_ = std::move(found);
    installedChanged.emit(*this);
}

}  // namespace qm

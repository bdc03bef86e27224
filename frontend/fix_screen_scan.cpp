#include "frontend/fix_screen_scan.h"

#include <sys/stat.h>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <utility>

#include "engine/configuration.h"
#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "engine/staged_folder.h"
#include "platform/linux/bundle_info.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/old_data_folder.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/root_prefix.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

constexpr std::wstring_view kOldProductPrefix = L"qWm Vorn.";
constexpr std::wstring_view kSupportedOldProductId = L"qWm Vorn";
// 2.0.12: the last build of the old product that no longer works beside ours.
constexpr std::int32_t kLastOldProductVersion = 0x2000C;
constexpr int kOldestSupportedMacMajor = 11;

// Anything the status query can see, links followed; an error counts as absent.
bool objectExists(const fs::path& path) {
    boost::system::error_code error;
    const fs::file_type type = fs::status(path, error).type();
    return type != fs::file_not_found && type != fs::status_error;
}

bool isDirectory(const fs::path& path) {
    boost::system::error_code error;
    return fs::status(path, error).type() == fs::directory_file;
}

// The folder and its parent, then each plain subfolder (no "Contents", so not a bundle, nor staged by
// an install) of it.
void addLocationRoots(const fs::path& folder, std::set<fs::path>& roots) {
    roots.insert(FixScreenScan::normalizeFolder(folder));
    roots.insert(FixScreenScan::normalizeFolder(folder.parent_path()));
    // A folder that is missing or cannot be listed adds no entries.
    boost::system::error_code error;
    fs::directory_iterator entry(folder, error);
    const fs::directory_iterator end;
    while (!error && entry != end) {
        const fs::path path = entry->path();
        // What an install stages beside a bundle, or a killed one left there, is never installed.
        if (!isStagingName(path.filename().string()) && isDirectory(path) && !objectExists(path / "Contents"))
            roots.insert(FixScreenScan::normalizeFolder(path));
        entry.increment(error);
    }
}

void recordOldProductBundles(const fs::path& root, const std::vector<std::wstring>& extensions, bool& found) {
    for (const std::wstring& extension : extensions) {
        const fs::path candidate = root / wideToUtf8(std::wstring(kOldProductPrefix) + extension);
        if (!objectExists(candidate))
            continue;
        const BundleInfo info = BundleInfo::fromBundle(candidate);
        if (info.productId == kSupportedOldProductId)
            continue;
        if (static_cast<std::int32_t>(info.version) <= kLastOldProductVersion) {
            FixScreenScan::oldProductBundles.push_back(candidate.string());
            found = true;
        }
    }
}

// Which file system object a path leads to, links followed: the configured folders and bundles are
// told by this, never by their path texts, since another name (a link, a second mount) may lead there.
using ObjectId = std::pair<dev_t, ino_t>;

std::optional<ObjectId> objectId(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return ObjectId{info.st_dev, info.st_ino};
}

// fileName is one path component: the catalogue reader refuses anything else.
fs::path bundleIn(const fs::path& folder, const Plugin& plugin, const std::wstring& extension) {
    return folder / wideToUtf8(plugin.fileName() + L"." + extension);
}

// The configured folders and every catalogue bundle in them, by identity.
struct ConfiguredObjects {
    std::set<ObjectId> folders;
    std::set<ObjectId> bundles;

    bool holds(const fs::path& bundle) const {
        const std::optional<ObjectId> id = objectId(bundle);
        const std::optional<ObjectId> folder = objectId(bundle.parent_path());
        return (id && bundles.contains(*id)) || (folder && folders.contains(*folder));
    }
};

std::vector<std::wstring> bundleExtensions(const Configuration& configuration) {
    std::vector<std::wstring> extensions;
    for (const InstallLocation& location : configuration.locations)
        extensions.push_back(location.extension);
    return extensions;
}

std::vector<fs::path> configuredFolders(const Configuration& configuration) {
    std::vector<fs::path> folders{Paths::get().dataFolder};
    for (const InstallLocation& location : configuration.locations) {
        if (location.enabled)
            folders.push_back(location.folder);
    }
    return folders;
}

ConfiguredObjects configuredObjects(const Configuration& configuration, const PluginRepository& repository) {
    ConfiguredObjects objects;
    const std::vector<std::wstring> extensions = bundleExtensions(configuration);
    for (const fs::path& folder : configuredFolders(configuration)) {
        const std::optional<ObjectId> id = objectId(folder);
        if (!id)
            continue;
        objects.folders.insert(*id);
        for (const auto& plugin : repository.plugins()) {
            for (const std::wstring& extension : extensions) {
                if (const std::optional<ObjectId> bundle = objectId(bundleIn(folder, *plugin, extension)))
                    objects.bundles.insert(*bundle);
            }
        }
    }
    return objects;
}

void recordDuplicates(const fs::path& root, const PluginRepository& repository,
                      const std::vector<std::wstring>& extensions, const ConfiguredObjects& configured) {
    for (const auto& plugin : repository.plugins()) {
        for (const std::wstring& extension : extensions) {
            const fs::path candidate = bundleIn(root, *plugin, extension);
            if (objectExists(candidate) && !configured.holds(candidate))
                FixScreenScan::duplicateBundles.push_back(candidate.string());
        }
    }
}

// Only building the tasks: nothing is submitted. A product whose tasks cannot be built is logged and
// counts as whole.
bool pluginMissesFiles(const Plugin& plugin) {
    try {
        for (const auto& task : plugin.createInstallTasks(plugin.installedVersion())) {
            if (!task->missingFilesText().empty())
                return true;
        }
    } catch (const std::exception& e) {
        logInfo(L"std::exception caught while scanning plugin install during fix screen scan: " +
                utf8ToWide(e.what()));
    } catch (...) {
        logInfo(L"Unknown exception caught while scanning plugin install during fix screen scan.");
    }
    return false;
}

}  // namespace

fs::path FixScreenScan::normalizeFolder(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    // What the normal form leaves of a trailing separator.
    if (normal.filename() == "." && normal.has_parent_path())
        normal = normal.parent_path();
    return normal;
}

bool FixScreenScan::scan(bool force) {
    if (!force && scanDone)
        return false;
    try {
        return runScan();
    } catch (const std::exception& e) {
        logInfo(L"std::exception caught during fix screen scan: " + utf8ToWide(e.what()));
    } catch (...) {
        logInfo(L"Unknown exception caught during fix screen scan.");
    }
    return false;
}

void FixScreenScan::recordDamagedProducts(const PluginRepository& repository, bool untilFirst) {
    inconsistentFound = false;
    damagedProducts_.clear();
    damagedProductsComplete_ = true;
    for (const auto& plugin : repository.plugins()) {
        if (!plugin->isInstalled() || !pluginMissesFiles(*plugin))
            continue;
        inconsistentFound = true;
        damagedProducts_.insert(plugin->id());
        if (untilFirst) {
            damagedProductsComplete_ = false;
            return;
        }
    }
}

void FixScreenScan::recheckInstalledProduct(const Plugin& plugin) {
    if (!scanDone)
        return;
    if (plugin.isInstalled() && pluginMissesFiles(plugin)) {
        damagedProducts_.insert(plugin.id());
        inconsistentFound = true;
        return;
    }
    damagedProducts_.erase(plugin.id());
    // The scan named only the first damaged product: once that one is whole, a single look at all of
    // them tells whether another is damaged too; from then on each product answers for itself.
    if (damagedProducts_.empty() && inconsistentFound && !damagedProductsComplete_)
        recordDamagedProducts(*ContextScope::get<PluginRepository>(), false);
    inconsistentFound = !damagedProducts_.empty();
}

bool FixScreenScan::runScan() {
    scanDone = true;
    duplicateBundles.clear();
    oldProductBundles.clear();
    const PluginRepository& repository = *ContextScope::get<PluginRepository>();
    const Configuration& configuration = *ContextScope::get<Configuration>();
    const Paths& paths = Paths::get();

    std::set<fs::path> configured;
    for (const fs::path& folder : configuredFolders(configuration))
        configured.insert(normalizeFolder(folder));
    const std::vector<std::wstring> extensions = bundleExtensions(configuration);
    const ConfiguredObjects configuredIds = configuredObjects(configuration, repository);

    std::set<fs::path> roots{
        normalizeFolder(aaxPluginFolder(paths)),
        normalizeFolder(vst3PluginFolder(paths)),
        normalizeFolder(rootedPath("/Library/Audio/Plug-Ins/Components")),
        normalizeFolder(rootedPath("/Library/Audio/Plug-Ins/VST")),
        normalizeFolder(homeFolder(paths) / "Library/Audio/Plug-Ins/Components"),
        normalizeFolder(homeFolder(paths) / "Library/Audio/Plug-Ins/VST"),
    };
    for (const InstallLocation& location : configuration.locations) {
        if (location.enabled)
            addLocationRoots(location.folder, roots);
    }

    bool found = false;
    for (const fs::path& root : roots) {
        recordOldProductBundles(root, extensions, found);
        if (!configured.contains(root))
            recordDuplicates(root, repository, extensions, configuredIds);
    }

    recordDamagedProducts(repository, true);
    return found;
}

bool FixScreenScan::isConfiguredInstallation(const fs::path& bundle) {
    return configuredObjects(*ContextScope::get<Configuration>(), *ContextScope::get<PluginRepository>())
        .holds(bundle);
}

bool FixScreenScan::hasIssues() {
    if (oldDataFolderExists())
        return true;
    if (systemTooOld())
        return true;
    return !duplicateBundles.empty() || !oldProductBundles.empty() || inconsistentFound;
}

bool FixScreenScan::systemTooOld() {
    return osVersionSource_ && osVersionSource_().major < kOldestSupportedMacMajor;
}

bool FixScreenScan::oldDataFolderExists() {
    return objectExists(oldDataFolderPath());
}

void FixScreenScan::setOSVersionSource(OSVersionSource source) {
    osVersionSource_ = std::move(source);
}

}  // namespace qm

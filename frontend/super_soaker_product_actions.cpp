#include <boost/filesystem/path.hpp>

#include "engine/configuration.h"
#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "frontend/engine_call.h"
#include "frontend/install_locations_changed.h"
#include "frontend/release_plugin_lists.h"
#include "frontend/super_soaker.h"
#include "sdk/src/common/util/context_scope.h"

namespace qm {
namespace {

constexpr wchar_t kCoreId[] = L"core";

const PluginRepository& repository() {
    return *ContextScope::get<PluginRepository>();
}

}  // namespace

bool SuperSoaker::install(const std::vector<boost::shared_ptr<Plugin>>& plugins, std::uint32_t release) {
    for (const auto& plugin : plugins) {
        if (!callEngine([&] { plugin->install(release); }))
            return false;
    }
    return true;
}

bool SuperSoaker::uninstall(const std::vector<boost::shared_ptr<Plugin>>& plugins) {
    for (const auto& plugin : plugins) {
        if (!callEngine([&] { plugin->uninstall(); }))
            return false;
    }
    return true;
}

void SuperSoaker::applyConfiguration(const Configuration& edited) {
    Configuration& configuration = *ContextScope::get<Configuration>();
    configuration.loaded = edited.loaded;
    configuration.locations = edited.locations;
    configuration.startMenu = edited.startMenu;
    configuration.save(configurationPath_);
}

void SuperSoaker::onConfigurationApplied(const Configuration& edited) {
    const Configuration old = *ContextScope::get<Configuration>();
    const std::vector<boost::shared_ptr<Plugin>> list = pluginsToReinstall(repository());
    const std::uint32_t core = repository().installedCoreVersion();
    // Nothing is taken out of the old folders unless it can be put into the new ones: the engine's
    // release must still be in the catalogue.
    const bool move = installLocationsChanged(old, edited) && !list.empty() && core != 0 &&
                      callEngine([&] { repository().findRelease(core); });
    const bool removed = move && uninstall(list);
    applyConfiguration(edited);
    showMain();
    if (removed && install(list, core))
        setMode(InstallerMode::Working);
}

void SuperSoaker::reinstallPlugins(const std::vector<boost::shared_ptr<Plugin>>& plugins) {
    showMain();
    if (install(plugins, repository().installedCoreVersion()))
        setMode(InstallerMode::Working);
}

bool SuperSoaker::installCore(std::uint32_t release) {
    const boost::shared_ptr<Plugin> core = repository().find(kCoreId);
    return core && callEngine([&] { core->install(release); });
}

bool SuperSoaker::uninstallCore() {
    const boost::shared_ptr<Plugin> core = repository().find(kCoreId);
    return core && callEngine([&] { core->uninstall(); });
}

std::vector<boost::shared_ptr<Plugin>> SuperSoaker::pluginsToInstallForRelease(std::uint32_t release) const {
    return qm::pluginsToInstallForRelease(repository(), release);
}

std::vector<boost::shared_ptr<Plugin>> SuperSoaker::pluginsToRemoveForRelease(std::uint32_t release) const {
    return qm::pluginsToRemoveForRelease(repository(), release);
}

void SuperSoaker::updateToRelease(std::uint32_t release) {
    if (!installCore(release))
        return;
    // Computed after the engine's install was only scheduled: "installed" still describes the state
    // before the update. The engine is already on its way.
    std::vector<boost::shared_ptr<Plugin>> installs = pluginsToInstallForRelease(release);
    std::erase_if(installs, [](const boost::shared_ptr<Plugin>& plugin) { return plugin->id() == kCoreId; });
    const std::vector<boost::shared_ptr<Plugin>> removals = pluginsToRemoveForRelease(release);
    if (install(installs, release))
        uninstall(removals);
    setMode(InstallerMode::Working);
}

}  // namespace qm

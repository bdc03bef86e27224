/*
 * Turns user choices into engine tasks and switches the mode to match. Engine calls go through
 * callEngine, whose false result stops or skips the work that depends on it. Applying settings
 * saves them first, then moves products whose folders changed; an update schedules the engine
 * first, then the other installs, then the removals. The calls only schedule work, so the
 * repository still describes the old installation while the lists are built.
 */
#include <boost/filesystem/path.hpp>

#include "engine/configuration.h"
#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "frontend/engine_call.h"
#include "frontend/install_locations_changed.h"
#include "frontend/main_screen.h"
#include "frontend/release_plugin_lists.h"
#include "frontend/run_outcome.h"
#include "frontend/super_soaker.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

constexpr wchar_t kCoreId[] = L"core";

const PluginRepository& repository() {
    return *ContextScope::get<PluginRepository>();
}

}  // namespace

// Stops at the first product whose call throws; tasks scheduled for earlier products in the list
// are not taken back.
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

bool SuperSoaker::applyConfiguration(const Configuration& edited, UnsavedSettings unsaved) {
    Configuration& configuration = *ContextScope::get<Configuration>();
    // Written before it takes effect: on the settings screen a configuration that cannot be kept
    // changes nothing.
    Configuration updated = configuration;
    // Only these three fields come from the edit; everything else keeps its registered value.
    updated.loaded = edited.loaded;
    updated.locations = edited.locations;
    updated.startMenu = edited.startMenu;
    try {
        updated.save(configurationPath_);
    } catch (const std::exception& e) {
        const bool used = unsaved == UnsavedSettings::UsedForThisRun;
        Error error(L"Could not save the settings to " + utf8ToWide(configurationPath_) + L"." +
                    (used ? L" They are used until the installer closes." : L""));
        error.setCause(Error(utf8ToWide(e.what())));
        nonFatalError(error);
        if (!used)
            return false;
    }
    // Reached after a successful save, or after a failed one with UsedForThisRun; the registered
    // object is overwritten in place.
    configuration = std::move(updated);
    return true;
}

void SuperSoaker::onConfigurationApplied(const Configuration& edited) {
    // Copied, not referenced: applyConfiguration overwrites the registered object, and the moves
    // below still need the old locations.
    const Configuration old = *ContextScope::get<Configuration>();
    const std::vector<boost::shared_ptr<Plugin>> list = pluginsToReinstall(repository());
    const bool changed = installLocationsChanged(old, edited);
    if (!applyConfiguration(edited))
        return;
    // Leaves the settings screen before any move is scheduled, so the closing line or the run
    // appears on the product list.
    showMain();
    if (!changed || list.empty())
        return;

    // A product is moved only with its package of the engine's release in hand: each new bundle is
    // unpacked before the old one goes, and a product that release cannot place stays where it is.
    const std::uint32_t core = repository().installedCoreVersion();
    RunOutcome run(RunOutcome::Kind::Move, core);
    // Version 0 means no engine is installed. In that case, or when findRelease throws, no move is
    // tried and the loop leaves out every product.
    const bool known = core != 0 && callEngine([&] { repository().findRelease(core); });
    for (const auto& plugin : list) {
        std::optional<std::vector<boost::shared_ptr<PluginTask>>> tasks;
        // The product joins the run only if move neither throws nor returns an empty optional; one
        // failure does not stop the products after it.
        if (known && callEngine([&] { tasks = plugin->move(core, old); }) && tasks)
            run.add(*plugin, std::move(*tasks));
        else
            run.leaveOut(*plugin);
    }
    // Nothing was scheduled, so the mode stays as showMain left it and only the closing line, if
    // there is something to tell, is shown.
    if (!run.hasTasks()) {
        if (!run.allDone())
            mainScreen_->showFinished(run.closingLine(), L"Ok");
        return;
    }
    mainScreen_->followRun(std::move(run));
    setMode(InstallerMode::Working);
}

void SuperSoaker::reinstallPlugins(const std::vector<boost::shared_ptr<Plugin>>& plugins) {
    showMain();
    if (install(plugins, repository().installedCoreVersion()))
        setMode(InstallerMode::Working);
}

bool SuperSoaker::installCore(std::uint32_t release) {
    const boost::shared_ptr<Plugin> core = repository().find(kCoreId);
    // A catalogue without the engine gives a null pointer, which short-circuits to false before
    // the call.
    return core && callEngine([&] { core->install(release); });
}

bool SuperSoaker::uninstallCore() {
    const boost::shared_ptr<Plugin> core = repository().find(kCoreId);
    return core && callEngine([&] { core->uninstall(); });
}

std::vector<boost::shared_ptr<Plugin>> SuperSoaker::pluginsToInstallForRelease(std::uint32_t release) const {
    // The qm:: prefix is needed: the bare name would find this member function instead of the free
    // one.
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
    // installCore has already scheduled the engine, so leaving it in the list would install it a
    // second time.
    std::erase_if(installs, [](const boost::shared_ptr<Plugin>& plugin) { return plugin->id() == kCoreId; });
    const std::vector<boost::shared_ptr<Plugin>> removals = pluginsToRemoveForRelease(release);
    // Removals are scheduled only when every install call succeeded; otherwise the products the
    // release lacks stay.
    if (install(installs, release))
        uninstall(removals);
    // Runs even when a product call failed, because the engine's task is already scheduled by
    // then.
    setMode(InstallerMode::Working);
}

}  // namespace qm

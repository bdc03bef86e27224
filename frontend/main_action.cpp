#include "frontend/main_action.h"

#include <algorithm>
#include <iterator>

#include "engine/command_client.h"
#include "engine/configuration.h"
#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "frontend/engine_call.h"
#include "sdk/src/common/util/context_scope.h"

namespace qm {
namespace {

void install(const std::vector<boost::shared_ptr<Plugin>>& plugins, std::uint32_t release) {
    for (const auto& plugin : plugins)
        callEngine([&] { plugin->install(release); });
}

// Whether installing the product from the release puts a bundle somewhere.
bool releaseHoldsABundle(const Plugin& plugin, const Release& release) {
    const auto found = release.packages.find(plugin.id());
    if (found == release.packages.end())
        return false;
    const Configuration& configuration = *ContextScope::get<Configuration>();
    return std::any_of(configuration.locations.begin(), configuration.locations.end(),
                       [&](const InstallLocation& row) {
                           return row.enabled && found->second.formats.contains(row.id);
                       });
}

}  // namespace

std::optional<InstallerMode> submitMainAction(InstallerMode mode,
                                              const std::vector<boost::shared_ptr<Plugin>>& selection,
                                              const EngineActions& engine,
                                              std::optional<RunOutcome>* outcome) {
    std::optional<RunOutcome> ignored;
    std::optional<RunOutcome>& record = outcome ? *outcome : ignored;
    // A helper that has ended is started afresh by the next file command that needs it.
    ContextScope::get<CommandClient>()->dropFinishedHelper();
    const PluginRepository& repository = *ContextScope::get<PluginRepository>();

    if (mode == InstallerMode::SelectInstall) {
        const std::uint32_t core = repository.installedCoreVersion();
        std::uint32_t release = core;
        const Release* chosen = nullptr;
        // Every install below would throw for a release the catalogue cannot give; find out before
        // the first one is submitted, so the selection stays for another try.
        const bool known = callEngine([&] {
            if (release == 0)
                release = repository.latestRelease().version;
            chosen = &repository.findRelease(release);
        });
        if (!known)
            return std::nullopt;
        if (core == 0) {
            // Taken before the engine's install, which may already have run under an executor that
            // runs tasks at once.
            std::vector<boost::shared_ptr<Plugin>> installed;
            std::copy_if(repository.plugins().begin(), repository.plugins().end(),
                         std::back_inserter(installed),
                         [](const auto& plugin) { return plugin->isInstalled(); });
            engine.installCore(release);
            install(installed, release);
        }
        record.emplace(RunOutcome::Kind::Install, release);
        for (const auto& plugin : selection) {
            if (!releaseHoldsABundle(*plugin, *chosen)) {
                record->leaveOut(*plugin);
                continue;
            }
            std::vector<boost::shared_ptr<PluginTask>> tasks;
            callEngine([&] { tasks = plugin->install(release); });
            record->add(*plugin, std::move(tasks));
        }
        return InstallerMode::Working;
    }

    if (mode == InstallerMode::SelectUninstall) {
        bool lastProduct = true;
        for (const auto& plugin : repository.plugins()) {
            if (!plugin->hasFormat(L"anvilbase") && plugin->isInstalled() &&
                std::find(selection.begin(), selection.end(), plugin) == selection.end())
                lastProduct = false;
        }
        record.emplace(RunOutcome::Kind::Uninstall, 0);
        for (const auto& plugin : selection) {
            std::vector<boost::shared_ptr<PluginTask>> tasks;
            callEngine([&] { tasks = plugin->uninstall(); });
            record->add(*plugin, std::move(tasks));
        }
        if (lastProduct)
            engine.uninstallCore();
        return InstallerMode::Working;
    }

    return InstallerMode::Idle;
}

}  // namespace qm

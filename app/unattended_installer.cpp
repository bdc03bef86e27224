/*
 * Carries out one unattended run: loads the plugin repository, picks the mode that follows --quiet
 * and works through the named plugins. The object registers itself as the ErrorHandler, so errors
 * reported elsewhere during the run arrive in fatalError or nonFatalError. Both log and remember
 * the error; fatalError also sets errorReported_, which run and runEach test to stop early.
 * Neither ends the program, so code that reports a fatal error must itself return or leave its
 * loop.
 */
#include "app/unattended_installer.h"

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <exception>
#include <thread>

#include "app/find_option_value.h"
#include "engine/configuration.h"
#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "frontend/run_outcome.h"
#include "net/affiliate_manager.h"
#include "net/server_api.h"
#include "net/session.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace fs = boost::filesystem;
namespace {

constexpr wchar_t kCoreId[] = L"core";
constexpr auto kSyncPollInterval = std::chrono::milliseconds(100);

// New counts as running: a request that its worker has not begun is still to be waited for.
bool isRunning(TaskState state) {
    return state == TaskState::New || state == TaskState::Running;
}

}  // namespace

int UnattendedInstaller::run() {
    PluginRepository repository;
    Configuration configuration;
    readPathOptions(configuration);
    Session session;
    // Declared after what it registers, so every registration is popped before its object goes.
    ContextScope scope;
    // The type is named so that the registration is under the interface, where
    // ContextScope::get<ErrorHandler>() looks.
    scope.add<ErrorHandler>(this);
    scope.add(&repository);
    scope.add(&configuration);
    scope.add(&session);

    // Comes after the registrations, so that an error reported while loading reaches this object,
    // and before the plugin names are looked up in the repository.
    repository.reload();
    if (errorReported_)
        return 1;

    const std::wstring mode = findOptionValue(L"--quiet");
    std::vector<boost::shared_ptr<Plugin>> plugins = parsePluginList(repository);
    // Read once, so every plugin of the run is installed at the same release.
    const std::uint32_t releaseVersion = repository.latestRelease().version;

    if (mode == L"sync")
        return sync(session);
    if (mode == L"install")
        return install(std::move(plugins), repository, releaseVersion);
    if (mode == L"uninstall")
        return uninstall(plugins);
    fatalError(Error(L"One of \"install\" or \"uninstall\" should follow --quiet"));
    return 1;
}

void UnattendedInstaller::fatalError(const Error& error) {
    logWarning(error.describe());
    remember(error);
    errorReported_ = true;
    // A fatal error counts as a warning too, so warningReported_ alone tells whether anything was
    // reported.
    warningReported_ = true;
}

void UnattendedInstaller::nonFatalError(const Error& error) {
    logWarning(error.describe());
    remember(error);
    warningReported_ = true;
}

void UnattendedInstaller::remember(const Error& error) {
    // The count is compared before it goes up, so only the first report, fatal or not, gives the
    // text; later ones are just counted.
    if (reports_++ == 0)
        firstReport_ = error.userDescription().message;
}

std::wstring UnattendedInstaller::exitReason() const {
    // One report stands alone. With three, the first is followed by "(and 2 more reported
    // problems)"; with two, by "(and 1 more reported problem)".
    if (reports_ <= 1)
        return firstReport_;
    const std::size_t more = reports_ - 1;
    return firstReport_ + L" (and " + std::to_wstring(more) +
           (more == 1 ? L" more reported problem)" : L" more reported problems)");
}

void UnattendedInstaller::readPathOptions(Configuration& configuration) const {
    const std::pair<const wchar_t*, PluginFormat> options[] = {
        {L"--vst2Path", PluginFormat::VST2},
        {L"--auPath", PluginFormat::AU},
        {L"--aaxPath", PluginFormat::AAX},
    };
    for (const auto& [option, format] : options) {
        const std::wstring value = findOptionValue(option);
        // The elevated command process runs in another folder: a relative folder must mean the same
        // to both.
        configuration.setLocationPath(format, value.empty() ? fs::path() : fs::absolute(wideToUtf8(value)));
    }
}

std::vector<boost::shared_ptr<Plugin>> UnattendedInstaller::parsePluginList(
    const PluginRepository& repository) {
    std::vector<boost::shared_ptr<Plugin>> plugins;
    // A name may be the plugin's id, display name or file name, and must match exactly. Plugins
    // keep the order of the command line. An unknown name is reported as non-fatal, so the others
    // are still handled.
    for (const std::wstring& name : split(findOptionValue(L"--plugins"), L',', true, true)) {
        const auto& all = repository.plugins();
        const auto found =
            std::find_if(all.begin(), all.end(), [&name](const boost::shared_ptr<Plugin>& plugin) {
                return plugin->id() == name || plugin->displayName() == name || plugin->fileName() == name;
            });
        if (found == all.end()) {
            nonFatalError(Error(L"Unknown plugin: \"" + name + L"\""));
            continue;
        }
        plugins.push_back(*found);
    }
    return plugins;
}

int UnattendedInstaller::sync(Session& session) {
    try {
        // The saved session is merged first, because its id goes into the request below.
        session.merge(Session::load(Paths::get().dataFolder / "session"));
    } catch (const std::exception& e) {
        fatalError(Error(L"Failed to load session.", {{L"Exception", utf8ToWide(e.what())}}));
        return 1;
    }
    // The request is only started here; its state is polled every 100 milliseconds until it is
    // neither New nor Running.
    const auto future = ContextScope::get<ServerApi>()->getSession(
        session.id, ContextScope::get<AffiliateManager>()->code, true);
    // No event loop runs in this mode: the request ends on the server API's worker.
    while (isRunning(future->state()))
        std::this_thread::sleep_for(kSyncPollInterval);
    if (future->state() != TaskState::Done) {
        Error error(L"Failed to sync session.");
        // The request's own error is attached as the cause, so the log can tell why the sync
        // failed.
        error.setCause(future->error());
        fatalError(error);
        return 1;
    }
    return result();
}

// Takes the list by value, because the core plugin is added to it.
int UnattendedInstaller::install(std::vector<boost::shared_ptr<Plugin>> plugins,
                                 const PluginRepository& repository, std::uint32_t releaseVersion) {
    // Tested before the core plugin is added, so a run that names no known plugin does not install
    // the core alone.
    if (plugins.empty())
        return result();
    if (const boost::shared_ptr<Plugin> core = repository.find(kCoreId))
        plugins.push_back(core);
    else
        fatalError(Error(L"Could not find Anvilbase in plugin repository."));
    RunOutcome run(RunOutcome::Kind::Install, releaseVersion);
    return runEach(plugins, run, [&](Plugin& plugin) { return plugin.install(releaseVersion); });
}

int UnattendedInstaller::uninstall(const std::vector<boost::shared_ptr<Plugin>>& plugins) {
    // The core is not added here: only named plugins are removed. No release applies, so the
    // version is 0.
    RunOutcome run(RunOutcome::Kind::Uninstall, 0);
    return runEach(plugins, run, [](Plugin& plugin) { return plugin.uninstall(); });
}

// Shared by install and uninstall, which differ only in submit. Each plugin's tasks are recorded
// in run before the error flag is tested, so the plugin that met the error counts as tried.
int UnattendedInstaller::runEach(
    const std::vector<boost::shared_ptr<Plugin>>& plugins, RunOutcome& run,
    const std::function<std::vector<boost::shared_ptr<PluginTask>>(Plugin&)>& submit) {
    for (auto at = plugins.begin(); at != plugins.end(); ++at) {
        run.add(**at, submit(**at));
        if (errorReported_) {
            // Starts behind the current plugin: if the first of three meets a fatal error, the
            // second and third are marked as not tried. A non-fatal report does not stop the loop.
            std::for_each(at + 1, plugins.end(), [&run](const auto& plugin) { run.notTried(*plugin); });
            break;
        }
    }
    // One line that tells the products that failed from those the run never came to.
    if (!run.allDone())
        logWarning(run.closingMessage());
    return result();
}

}  // namespace qm

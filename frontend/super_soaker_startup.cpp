// The controller's road from its construction to the product list, the first-run screens and the
// words handed over by later instances.
#include <boost/make_shared.hpp>
#include <optional>

#include "engine/configuration.h"
#include "engine/plugin_reload_task.h"
#include "engine/plugin_repository.h"
#include "frontend/configuration_screen.h"
#include "frontend/eula_screen.h"
#include "frontend/fix_screen_scan.h"
#include "frontend/install_id_word.h"
#include "frontend/super_soaker.h"
#include "net/affiliate_manager.h"
#include "net/claim_install_future.h"
#include "net/get_session_future.h"
#include "net/server_api.h"
#include "net/session.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/startup_info.h"
#include "ui/core/ui_component.h"
#include "ui/core/ui_window.h"

namespace qm {
namespace {

// More users than this on one session means it was shared: it is dropped.
constexpr std::size_t kMaxSessionUsers = 10;

const std::vector<std::wstring>& startupArguments() {
    return ContextScope::get<StartupInfo>()->arguments;
}

}  // namespace

void SuperSoaker::connectMessagePoller() {
    poller_.updateScreenRequested.then(eventToken(), this, &SuperSoaker::showUpdateScreen);
    poller_.mainScreenRequested.then(eventToken(), this, &SuperSoaker::showMain);
    poller_.bringToFrontRequested.then(eventToken(), [this] {
        if (window_)
            window_->bringToFront();
    });
    poller_.start();
}

void SuperSoaker::enterStartupFlow() {
    loadingVeil_->setVisibility(UIComponent::kVisible);
    const boost::shared_ptr<PluginReloadTask> reload = ContextScope::get<PluginRepository>()->reload();
    if (reload)
        reload->finished.then(eventToken(), this, &SuperSoaker::onCatalogueLoaded);
}

void SuperSoaker::onCatalogueLoaded(Task& task) {
    if (task.state() != TaskState::Done) {
        fatalError(task.error());
        return;
    }
    loadingVeil_->setVisibility(UIComponent::kCollapsed);
    startupCheckEula();
}

void SuperSoaker::startupCheckEula() {
    if (ContextScope::get<Configuration>()->loaded) {
        startupCheckConfiguration();
        return;
    }
    skipStartupArguments_ = true;
    showEulaScreen()->accepted.then(eventToken(), this, &SuperSoaker::startupCheckConfiguration);
}

void SuperSoaker::startupCheckConfiguration() {
    if (ContextScope::get<Configuration>()->loaded) {
        startupLoadSession();
        return;
    }
    skipStartupArguments_ = true;
    // Connected after the opener's applyConfiguration: the file is written before the flow goes on.
    showConfigurationScreen(true)->applied.then(eventToken(), this,
                                                &SuperSoaker::onFirstConfigurationApplied);
}

void SuperSoaker::onFirstConfigurationApplied() {
    // "Done" stays enabled while the session request runs; another press must not ask the server
    // again or claim the install id twice.
    if (firstConfigurationDone_ || !ContextScope::get<Configuration>()->loaded)
        return;
    firstConfigurationDone_ = true;
    startupLoadSession();
}

void SuperSoaker::startupLoadSession() {
    // A catalogue that did not come from the server says the server is out of reach.
    if (ContextScope::get<PluginRepository>()->servedFromCache()) {
        startupFinish();
        return;
    }
    Session& session = *ContextScope::get<Session>();
    sanitizeSession(session);
    sessionRequest_ = ContextScope::get<ServerApi>()->getSession(
        session.id, ContextScope::get<AffiliateManager>()->code, false);
    sessionRequest_->finished.then(eventToken(), this, &SuperSoaker::onSessionAnswered);
}

void SuperSoaker::onSessionAnswered() {
    const boost::shared_ptr<GetSessionFuture> answer = std::move(sessionRequest_);
    sessionRequest_.reset();
    processSessionData(answer);
    startupCheckForInstallId();
}

void SuperSoaker::processSessionData(const boost::shared_ptr<GetSessionFuture>& answer) {
    // A failed request is not reported: the run goes on with the session it had.
    if (answer && answer->state() == TaskState::Done)
        ContextScope::get<Session>()->merge(answer->session);
}

void SuperSoaker::startupCheckForInstallId() {
    for (const std::wstring& word : startupArguments()) {
        const std::optional<std::wstring> installId = installIdFromWord(word);
        if (!installId)
            continue;
        skipStartupArguments_ = true;
        const auto claim =
            ContextScope::get<ServerApi>()->claimInstall(ContextScope::get<Session>()->id, *installId);
        claim->finished.connect(eventToken(), [this](Task& task) {
            // A failed claim is not reported.
            if (task.state() == TaskState::Done)
                ContextScope::get<Session>()->merge(static_cast<ClaimInstallFuture&>(task).session);
            startupFinish();
        });
        return;
    }
    startupFinish();
}

void SuperSoaker::startupFinish() {
    sanitizeSession(*ContextScope::get<Session>());
    if (!skipStartupArguments_)
        poller_.queueWords(startupArguments());
    showMain();
    poller_.pollMessages();
}

void SuperSoaker::showMain() {
    // Only the process's first call scans, so only the first showMain can lead to the repair screen;
    // the start-up stays unfinished until that screen is left.
    if (FixScreenScan::scan(false)) {
        showFixScreen();
        return;
    }
    startupDone_ = true;
    setMode(InstallerMode::Idle);
}

void SuperSoaker::sanitizeSession(Session& session) {
    if (session.users.size() <= kMaxSessionUsers)
        return;
    // The id is a credential.
    logWarning(L"Sanitizing session <redacted>");
    session.reset();
    nonFatalError(Error(L"Please reauthorize your installer."));
}

boost::shared_ptr<EulaScreen> SuperSoaker::showEulaScreen() {
    return openScreen<EulaScreen>(
        InstallerMode::Eula, [] { return boost::make_shared<EulaScreen>(); }, [](EulaScreen&) {});
}

boost::shared_ptr<ConfigurationScreen> SuperSoaker::showConfigurationScreen(bool firstRun) {
    return openScreen<ConfigurationScreen>(
        InstallerMode::Configure,
        [firstRun] {
            const Configuration& registered = *ContextScope::get<Configuration>();
            return firstRun
                       ? boost::make_shared<ConfigurationScreen>(L"Hello!", L"Done", registered, false)
                       : boost::make_shared<ConfigurationScreen>(L"Settings", L"Apply", registered, true);
        },
        [this, firstRun](ConfigurationScreen& screen) {
            if (firstRun) {
                // Another account may have put something at the file that nobody can replace: the
                // first run must still reach the list.
                screen.applied.connect(eventToken(), [this](const Configuration& edited) {
                    applyConfiguration(edited, UnsavedSettings::UsedForThisRun);
                });
                return;
            }
            screen.done.then(eventToken(), this, &SuperSoaker::showMain);
            screen.applied.then(eventToken(), this, &SuperSoaker::onConfigurationApplied);
        });
}

}  // namespace qm

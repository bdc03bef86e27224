#include "frontend/super_soaker.h"

#include <boost/filesystem/operations.hpp>

#include "engine/configuration.h"
#include "engine/plugin.h"
#include "engine/plugin_reload_task.h"
#include "engine/plugin_repository.h"
#include "frontend/configuration_screen.h"
#include "frontend/diag_screen.h"
#include "frontend/error_dialog.h"
#include "frontend/fix_screen.h"
#include "frontend/fix_screen_scan.h"
#include "frontend/main_screen.h"
#include "frontend/style_presets.h"
#include "frontend/top_bar.h"
#include "frontend/update_screen.h"
#include "net/session.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/startup_info.h"
#include "sdk/src/common/util/utf.h"
#include "ui/core/ui.h"
#include "ui/core/ui_component.h"
#include "ui/core/ui_root.h"
#include "ui/core/ui_window.h"
#include "ui/widgets/loading_icon.h"
#include "ui/widgets/popup_host.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

constexpr float kTopBarHeight = 54;
constexpr gfx::Color kCoverColor = 0x80000000;

}  // namespace

SuperSoaker::SuperSoaker(WindowFactory makeWindow) {
    // The top bar and the screens built below look the controller up while it is being made.
    ContextScope scope;
    scope.add<ErrorHandler>(this);
    scope.add(this);

    const fs::path& dataFolder = Paths::get().dataFolder;
    configurationPath_ = dataFolder.string() + "quillMarsh.conf";
    const std::optional<Error> configurationProblem = loadConfiguration();

    loadSession();
    connectMessagePoller();

    // The catalogue is read while the window is being made, so that its list is usually ready for
    // the window's first frame; the start-up flow takes up this same reload.
    ContextScope::get<PluginRepository>()->reload();
    initUi(makeWindow);
    // Shown over the start-up flow, which goes on as on a first run.
    if (configurationProblem)
        nonFatalError(*configurationProblem);
    enterStartupFlow();
}

std::optional<Error> SuperSoaker::loadConfiguration() {
    Configuration loaded;
    try {
        loaded = Configuration::load(configurationPath_);
    } catch (const std::exception& e) {
        // Every account may write the file: a damaged one must not keep anyone's window from opening.
        // The defaults stand, not loaded, so the first-run screens ask again and only their "Done"
        // replaces the file.
        Error error(L"Could not read the settings in " + utf8ToWide(configurationPath_) +
                    L". The installer starts with its default settings.");
        error.setCause(Error(utf8ToWide(e.what())));
        return error;
    }
    Configuration& configuration = *ContextScope::get<Configuration>();
    configuration.loaded = loaded.loaded;
    configuration.locations = std::move(loaded.locations);
    configuration.startMenu = loaded.startMenu;
    return std::nullopt;
}

SuperSoaker::~SuperSoaker() = default;

boost::shared_ptr<const void> SuperSoaker::eventToken() {
    return boost::shared_from_raw(this);
}

void SuperSoaker::loadSession() {
    const fs::path file = Paths::get().dataFolder.string() + "session";
    const std::vector<std::wstring>& arguments = ContextScope::get<StartupInfo>()->arguments;
    if (std::find(arguments.begin(), arguments.end(), L"--resetSession") != arguments.end()) {
        boost::system::error_code ignored;
        fs::remove(file, ignored);
    }
    Session& session = *ContextScope::get<Session>();
    try {
        session.merge(Session::load(file));
    } catch (const std::exception&) {
        // No file or a damaged one: the run starts signed out.
    }
    // Connected only now, so loading does not write the file back.
    session.changed.connect(eventToken(), [file](Session& changed) { changed.save(file); });
}

void SuperSoaker::initUi(const WindowFactory& makeWindow) {
    ui_.reset(new UI);
    const boost::shared_ptr<UIRoot>& root = ui_->root();
    root->setFixedSize(1425, 675);
    root->setMinSize(1000, 400);
    root->backgroundColor = 0xff000000;
    root->setKeepChildrenInside(true);

    window_ = makeWindow();
    window_->create(UIWindow::Normal, UIWindow::Resizable, nullptr, ui_);
    window_->setTitle(L"Quillmarsh Installer");
    window_->setIcon(L"installer.ico");
    window_->centerOnScreen();
    // closeWindow closes it; the window's own handling of the request must not race it.
    window_->setCloseOnRequest(false);
    window_->closeRequested.then(eventToken(), this, &SuperSoaker::closeWindow);
    window_->closed.then(eventToken(), [] { stopEventLoop(); });
    window_->bringToFront();

    root->applyStyles(windowStyle());

    setMode(InstallerMode::Startup);

    const TopBar::Sources sources{[this] { return mode_; }, [this] { return startupDone_; },
                                  [] { return FixScreenScan::hasIssues(); }};
    topBar_.reset(new TopBar(sources, modeChanged));
    topBar_->setHorizontalAlignment(3);
    topBar_->requested.then(eventToken(), this, &SuperSoaker::onTopBarRequest);
    root->addChild(topBar_);
    ContextScope::get<PluginRepository>()->changed.then(eventToken(), this, &SuperSoaker::followProducts);
    followProducts();

    contentArea_.reset(new UIComponent);
    contentArea_->anchorAll(kTopBarHeight, 0, 0, 0);
    MainScreen::Controller controller;
    controller.hasErrorDialog = [this] { return hasErrorDialog(); };
    controller.engine.installCore = [this](std::uint32_t release) { return installCore(release); };
    controller.engine.uninstallCore = [this] { return uninstallCore(); };
    mainScreen_.reset(new MainScreen(
        modeChanged, [this] { return mode_; }, std::move(controller)));
    mainScreen_->modeRequested.then(eventToken(), this, &SuperSoaker::setMode);
    mainScreen_->setHorizontalAlignment(3);
    mainScreen_->setVerticalAlignment(3);
    contentArea_->addChild(mainScreen_);
    root->addChild(contentArea_);

    const boost::shared_ptr<UIComponent> veil(new UIComponent);
    veil->anchorAll(0);
    const boost::shared_ptr<LoadingIcon> icon(new LoadingIcon);
    icon->setHorizontalAlignment(1);
    icon->setVerticalAlignment(1);
    icon->setText(L"Loading...");
    veil->addChild(icon);
    veil->setVisibility(UIComponent::kCollapsed);
    veil->backgroundColor = kCoverColor;
    loadingVeil_ = veil;
    root->addChild(veil);
}

void SuperSoaker::onTopBarRequest(InstallerMode mode) {
    switch (mode) {
        case InstallerMode::SelectInstall:
        case InstallerMode::SelectUninstall:
            setMode(mode);
            break;
        case InstallerMode::Update:
            showUpdateScreen();
            break;
        case InstallerMode::Configure:
            showConfigurationScreen(false);
            break;
        case InstallerMode::Diagnostics:
            showDiagScreen();
            break;
        case InstallerMode::Fix:
            showFixScreen();
            break;
        default:
            break;
    }
}

void SuperSoaker::followProducts() {
    for (const auto& plugin : ContextScope::get<PluginRepository>()->plugins()) {
        plugin->installedChanged.disconnect(eventToken());
        plugin->installedChanged.then(eventToken(), this, &SuperSoaker::onProductRescanned);
    }
}

void SuperSoaker::onProductRescanned(Plugin& plugin) {
    const bool hadIssues = FixScreenScan::hasIssues();
    FixScreenScan::recheckInstalledProduct(plugin);
    if (FixScreenScan::hasIssues() != hadIssues)
        topBar_->refresh();
}

void SuperSoaker::closeWindow() {
    window_->close();
}

void SuperSoaker::fatalError(const Error& error) {
    // Logged also while a dialog is open: one dialog at a time, but no error goes unrecorded.
    logWarning(error.describe());
    if (hasErrorDialog())
        return;
    showError(error, true);
}

void SuperSoaker::nonFatalError(const Error& error) {
    logWarning(error.describe());
    if (hasErrorDialog())
        return;
    showError(error, false);
}

void SuperSoaker::showError(const Error& error, bool fatal) {
    const boost::shared_ptr<ErrorDialog> dialog(new ErrorDialog(error, fatal));
    errorDialog_ = dialog;
    PopupHost::show(ui_->root(), dialog, 0, kCoverColor);
}

}  // namespace qm

// SuperSoaker: the interactive installer's controller. One per first-instance process: it owns the
// main window and its component tree, keeps the InstallerMode with the one screen that belongs to it,
// runs the start-up flow, schedules the product actions and shows every reported error in a dialog.
// Main thread only; every handler it connects dies with it.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/enable_shared_from_raw.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/installer_mode.h"
#include "frontend/message_poller.h"
#include "sdk/src/common/util/error_handler.h"
#include "sdk/src/common/util/event_slot.h"

namespace qm {

struct Configuration;
class ConfigurationScreen;
class DiagScreen;
class ErrorDialog;
class EulaScreen;
class FixScreen;
class GetSessionFuture;
class MainScreen;
class Plugin;
class Session;
class Task;
class TopBar;
class UI;
class UIComponent;
class UIWindow;
class UpdateScreen;

class SuperSoaker : public ErrorHandler, public boost::enable_shared_from_raw {
  public:
    // Makes the (not yet created) main window; tests pass a window that shows nothing.
    using WindowFactory = std::function<boost::shared_ptr<UIWindow>()>;

    // With the Configuration, Session, PluginRepository, TaskExecutor and the network services in
    // force: reads the configuration and session files, builds the window and starts loading the
    // catalogue. A configuration file that cannot be read is reported in an error dialog and the
    // run goes on as a first run.
    explicit SuperSoaker(WindowFactory makeWindow);
    ~SuperSoaker() override;
    SuperSoaker(const SuperSoaker&) = delete;
    SuperSoaker& operator=(const SuperSoaker&) = delete;

    // Fired by setMode with the new mode.
    EventSlot<InstallerMode> modeChanged;

    // ErrorHandler: one error dialog at a time over the window. A fatal error's dialog has no button
    // that dismisses it. Every error is logged as a warning; one that arrives while a dialog is open
    // is not shown.
    void fatalError(const Error& error) override;
    void nonFatalError(const Error& error) override;
    bool hasErrorDialog() const { return !errorDialog_.expired(); }

    // Removes every screen that does not belong to the mode; when the mode is new, stores it and
    // fires modeChanged.
    void setMode(InstallerMode mode);
    InstallerMode mode() const noexcept { return mode_; }

    // The screen of a screen mode (Configure, Eula, Diagnostics, Fix, Update): the open one as it is,
    // or a new one made by `make`, after setMode with that mode, anchored on all sides over the
    // product list, with `connect` called on it before it is appended.
    template <typename Screen>
    boost::shared_ptr<Screen> openScreen(InstallerMode mode,
                                         const std::function<boost::shared_ptr<Screen>()>& make,
                                         const std::function<void(Screen&)>& connect) {
        ScreenSlot& slot = screenSlot(mode);
        if (slot.screen)
            return boost::static_pointer_cast<Screen>(slot.screen);
        setMode(mode);
        const boost::shared_ptr<Screen> screen = make();
        connect(*screen);
        placeScreen(slot, screen);
        return screen;
    }
    // The screen held for a screen mode, or an empty pointer.
    boost::shared_ptr<UIComponent> screen(InstallerMode mode) { return screenSlot(mode).screen; }

    // The release choice (Update): Cancel leads back to the list, Update to updateToRelease.
    boost::shared_ptr<UpdateScreen> showUpdateScreen();
    // "Need help?" (Diagnostics): Done leads back to the list.
    boost::shared_ptr<DiagScreen> showDiagScreen();

    // What a configuration that cannot be written does: nothing, or it is taken over all the same.
    enum class UnsavedSettings { Refused, UsedForThisRun };
    // Writes the registered configuration with the edited one's loaded flag, locations and
    // start-menu flag to the configuration file and, once written, takes them over. A file that
    // cannot be written is reported (naming it and why); Refused then changes nothing and returns
    // false, UsedForThisRun takes them over unsaved and returns true.
    bool applyConfiguration(const Configuration& edited, UnsavedSettings unsaved = UnsavedSettings::Refused);
    // The settings screen's Apply: writes the edited configuration (when that fails the screen stays
    // and nothing else happens) and shows the product list; when an install folder changed, moves
    // the installed products (content banks and the engine aside) to their new places with the
    // packages of the engine's release and switches to Working. Products that release cannot place,
    // or all of them when no engine is installed, stay where they were; the list's closing line
    // names them and those whose move failed.
    void onConfigurationApplied(const Configuration& edited);

    // Product actions. The engine calls submit tasks; an engine call that throws is reported as a
    // non-fatal error and schedules nothing.
    // Installs the engine ("core") at the release; false when the catalogue has no engine or the
    // call failed.
    bool installCore(std::uint32_t release);
    bool uninstallCore();
    // Shows the product list and installs the products at the installed engine's release.
    void reinstallPlugins(const std::vector<boost::shared_ptr<Plugin>>& plugins);
    std::vector<boost::shared_ptr<Plugin>> pluginsToInstallForRelease(std::uint32_t release) const;
    std::vector<boost::shared_ptr<Plugin>> pluginsToRemoveForRelease(std::uint32_t release) const;
    // Moves the whole installation to the release: the engine once, the products the release holds,
    // the removal of those it lacks; then Working. Nothing when the engine cannot be scheduled.
    void updateToRelease(std::uint32_t release);

    // Leaves whatever screen is open for the product list. The first call of the process scans the
    // installation first.
    void showMain();
    // The repair screen (Fix mode): Done returns to the product list, Repair reinstalls there.
    boost::shared_ptr<FixScreen> showFixScreen();
    bool isStartupDone() const noexcept { return startupDone_; }

    // The end-user agreement (Eula); the flow that opens it connects its acceptance.
    boost::shared_ptr<EulaScreen> showEulaScreen();
    // The configuration screen (Configure): on the first run "Hello!" with "Done", whose edit is
    // applied; otherwise "Settings" with Cancel and "Apply", which moves installed products when a
    // folder changed.
    boost::shared_ptr<ConfigurationScreen> showConfigurationScreen(bool firstRun);

    // Takes a finished getSession answer into the registered Session; a failed one changes nothing.
    void processSessionData(const boost::shared_ptr<GetSessionFuture>& answer);
    // A session that lists more than 10 users is reset (and saved empty) and the user is asked to
    // authorize the installer again.
    void sanitizeSession(Session& session);

    // One poll of the instance pipe: handed-over words are queued and, in the idle list, worked off.
    void pollMessages() { poller_.pollMessages(); }
    const MessagePoller& messagePoller() const noexcept { return poller_; }

    // The window's close request.
    void closeWindow();

    const boost::shared_ptr<UI>& ui() const noexcept { return ui_; }
    const boost::shared_ptr<UIWindow>& window() const noexcept { return window_; }
    const boost::shared_ptr<UIComponent>& contentArea() const noexcept { return contentArea_; }
    const boost::shared_ptr<MainScreen>& mainScreen() const noexcept { return mainScreen_; }
    const boost::shared_ptr<UIComponent>& loadingVeil() const noexcept { return loadingVeil_; }
    const std::string& configurationPath() const noexcept { return configurationPath_; }

  private:
    // A screen member: the screen may be held only while the mode is `mode`.
    struct ScreenSlot {
        InstallerMode mode;
        boost::shared_ptr<UIComponent> screen;
    };

    boost::shared_ptr<const void> eventToken();
    // Reads the configuration file into the registered Configuration; what went wrong when it cannot.
    std::optional<Error> loadConfiguration();
    void loadSession();
    void initUi(const WindowFactory& makeWindow);
    // The top bar's click on the button of a mode.
    void onTopBarRequest(InstallerMode mode);
    // Follows the rescans of every product of the repository in force; once per catalogue read.
    void followProducts();
    // A product's installed state was read again: what the scan records of it, and the bar's
    // warning, become what a new start would find.
    void onProductRescanned(Plugin& plugin);
    // The start-up flow, in this order; each step that waits continues in a handler of the
    // controller's own.
    void enterStartupFlow();
    void onCatalogueLoaded(Task& task);
    void startupCheckEula();
    void startupCheckConfiguration();
    void onFirstConfigurationApplied();
    void startupLoadSession();
    void onSessionAnswered();
    void startupCheckForInstallId();
    void startupFinish();
    void connectMessagePoller();
    void showError(const Error& error, bool fatal);
    ScreenSlot& screenSlot(InstallerMode mode);
    void placeScreen(ScreenSlot& slot, const boost::shared_ptr<UIComponent>& screen);
    // Plugin::install / uninstall of each, through callEngine; false when one threw.
    static bool install(const std::vector<boost::shared_ptr<Plugin>>& plugins, std::uint32_t release);
    static bool uninstall(const std::vector<boost::shared_ptr<Plugin>>& plugins);

    boost::shared_ptr<UI> ui_;
    boost::shared_ptr<UIWindow> window_;
    boost::shared_ptr<TopBar> topBar_;
    boost::shared_ptr<UIComponent> contentArea_;
    ScreenSlot configurationScreen_{InstallerMode::Configure, {}};
    ScreenSlot eulaScreen_{InstallerMode::Eula, {}};
    ScreenSlot diagScreen_{InstallerMode::Diagnostics, {}};
    ScreenSlot fixScreen_{InstallerMode::Fix, {}};
    boost::shared_ptr<MainScreen> mainScreen_;
    ScreenSlot updateScreen_{InstallerMode::Update, {}};
    boost::shared_ptr<UIComponent> loadingVeil_;
    boost::weak_ptr<ErrorDialog> errorDialog_;
    std::string configurationPath_;
    InstallerMode mode_ = InstallerMode::Idle;
    bool startupDone_ = false;
    // The pending getSession of the start-up.
    boost::shared_ptr<GetSessionFuture> sessionRequest_;
    // The first-run screens showed or an install id was claimed: the arguments are not worked off.
    bool skipStartupArguments_ = false;
    // The first-run "Done" went on with the start-up; later presses only apply.
    bool firstConfigurationDone_ = false;
    MessagePoller poller_{[this] { return mode_; }};
};

}  // namespace qm

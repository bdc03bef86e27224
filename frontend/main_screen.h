// MainScreen: the product list of the installer window: one tile per catalogue product in three
// titled groups, the links that select all or none, the running-programs band and the action bar.
// It rebuilds its tiles when the repository reloads, keeps the selection, and sets every tile's
// selection properties from the installer's mode. Its action bar counts the selection, submits the
// install or uninstall, follows the running tasks and closes a run with a message.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/owner_less.hpp>

#include "frontend/installer_mode.h"
#include "frontend/main_action.h"
#include "frontend/run_outcome.h"
#include "sdk/src/common/util/event_slot.h"
#include "ui/core/ui_component.h"

namespace qm {

class ActionBar;
class GridContainer;
class Label;
class Plugin;
class PluginItem;
class Scroller;
class TextButton;
class UsageTestContainer;

class MainScreen : public UIComponent {
  public:
    using ModeSource = std::function<InstallerMode()>;
    // Ordered by object identity.
    using Selection = std::set<boost::shared_ptr<Plugin>, boost::owner_less<boost::shared_ptr<Plugin>>>;

    // What the action bar asks of the controller besides the mode. Empty functions: no dialog, and
    // the engine cannot be scheduled.
    struct Controller {
        std::function<bool()> hasErrorDialog;
        EngineActions engine;
    };

    // With the PluginRepository, Configuration, TaskExecutor and CommandClient in force: follows the
    // repository's reloads and `modeChanged`; `mode` tells the mode in force. All come from the
    // controller, which outlives the screen.
    MainScreen(EventSlot<InstallerMode>& modeChanged, ModeSource mode, Controller controller = {});
    ~MainScreen() override;

    // The mode the screen asks the controller for: Idle on Cancel and when a run has ended, Working
    // after an action was submitted, Idle after the closing message is dismissed.
    EventSlot<InstallerMode> modeRequested;

    // Drops every tile, makes one per product of the repository, then refreshes.
    void rebuildPluginList();
    void addPlugin(const boost::shared_ptr<Plugin>& plugin);
    // A product without a tile only loses the screen's handlers.
    void removePlugin(const boost::shared_ptr<Plugin>& plugin);
    // Selects every selectable tile; the others keep their state.
    void preselectForInstall();
    void clearSelection();
    // "selectAll" and "selectNone"; other names are ignored.
    void onLinkClicked(Label& label, const std::wstring& name);
    void onTileToggled(PluginItem& tile);
    void cancel();
    // Gives every placed tile the selection properties of the mode in force, shows the bar's row of
    // that mode, and follows the executor's queue: polls it every frame while tasks are pending and
    // ends a run (Working with nothing pending) in Idle with "Done!" (not while an error dialog is
    // open), or, when the run's outcome has products it did not do, with their names, shown also
    // under an error dialog, where it waits for the dialog to go.
    void refreshActionBar();
    // The run about to start (set before Working): its products, for the line that closes it.
    void followRun(RunOutcome outcome);
    // The action button: submits what the mode asks for the selection, clears it and asks for the
    // next mode. An install that cannot take a release keeps the mode and the selection.
    void runMainAction();
    // The closing message with a button that dismisses it; only while the controller is idle. The
    // names of a closing line all go to the log; the bar shows as many as two lines hold.
    void showFinished(const ClosingLine& message, const std::wstring& dismissCaption = L"Sweet!");
    void showFinished(const std::wstring& message, const std::wstring& dismissCaption = L"Sweet!");
    // The status of the first pending task, once per frame while any is pending.
    void tick() override;

    const boost::shared_ptr<GridContainer>& premiumGrid() const { return premiumGrid_; }
    const boost::shared_ptr<GridContainer>& groundkitGrid() const { return groundkitGrid_; }
    const boost::shared_ptr<GridContainer>& bankGrid() const { return bankGrid_; }
    const boost::shared_ptr<Scroller>& scroller() const { return scroller_; }
    // In the order they were added, not the order on screen.
    const std::vector<boost::shared_ptr<PluginItem>>& tiles() const { return tiles_; }
    const Selection& selection() const { return selection_; }
    std::size_t selectionCount() const { return selection_.size(); }
    const boost::shared_ptr<UsageTestContainer>& usageTest() const { return usageTest_; }
    const boost::shared_ptr<ActionBar>& buttonBar() const { return buttonBar_; }
    const boost::shared_ptr<TextButton>& cancelButton() const { return cancelButton_; }
    const boost::shared_ptr<TextButton>& actionButton() const { return actionButton_; }
    const boost::shared_ptr<Label>& linksLabel() const { return linksLabel_; }

  private:
    // A run that has nothing pending when Working is entered ends at the next tick, so the mode
    // never switches again while its own event is still being delivered.
    void onModeChanged();
    boost::shared_ptr<UIComponent> buildList();
    void select(PluginItem& tile);
    bool isInstallable(const Plugin& plugin) const;

    ModeSource mode_;
    Controller controller_;
    boost::shared_ptr<GridContainer> premiumGrid_;
    boost::shared_ptr<GridContainer> groundkitGrid_;
    boost::shared_ptr<GridContainer> bankGrid_;
    boost::shared_ptr<Scroller> scroller_;
    std::vector<boost::shared_ptr<PluginItem>> tiles_;
    Selection selection_;
    boost::shared_ptr<UsageTestContainer> usageTest_;
    boost::shared_ptr<ActionBar> buttonBar_;
    boost::shared_ptr<TextButton> cancelButton_;
    boost::shared_ptr<TextButton> actionButton_;
    boost::shared_ptr<Label> linksLabel_;
    bool inModeEvent_ = false;
    std::optional<RunOutcome> run_;
};

}  // namespace qm

/*
 * Places one tile per product in three name-sorted groups and turns the user's choice into an
 * install or uninstall run. Repository, tile and mode events all lead to refreshActionBar, which
 * derives the tile looks, links and bar afresh from mode_() and selection_. While tasks are
 * pending, it and tick keep asking for the next tick; the first tick that finds the queue empty
 * calls it again, and there the run ends. The screen does not set the mode itself: it emits
 * modeRequested and reads the result back through mode_(). selection_ and the tiles' selected
 * flags hold the same choice twice and must change together.
 */
#include "frontend/main_screen.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "engine/command_client.h"
#include "engine/configuration.h"
#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "frontend/action_bar.h"
#include "frontend/action_bar_row.h"
#include "frontend/edge_scrollbar.h"
#include "frontend/plug_container_wrapper.h"
#include "frontend/plugin_item.h"
#include "frontend/shown_name.h"
#include "frontend/usage_test_container.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/installer_task.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/natural_compare.h"
#include "sdk/src/common/util/task_executor.h"
#include "ui/widgets/grid_container.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/v_list_container.h"

namespace qm {

namespace {

constexpr gfx::Color kScreenBackground = 0xFF222222;
constexpr float kTitleInset = 20;
constexpr float kPremiumWidth = 350;

// The levels go to the tile as they are. In uninstall mode an installed tile falls from 1.0 to
// 0.35 when selected, while one that is not installed stays at -0.35 because it cannot be
// selected.
struct TileLook {
    bool selectable;
    float selectedLevel;
    float unselectedLevel;
};

// Install mode dims what is not installed until it is selected; uninstall mode dims what is
// selected for removal and darkens what is not installed.
TileLook lookIn(InstallerMode mode, bool installed, bool installable) {
    switch (mode) {
        case InstallerMode::SelectInstall:
            return {installable, 1.0f, installed ? 1.0f : 0.35f};
        case InstallerMode::SelectUninstall:
            return {installed, 0.35f, installed ? 1.0f : -0.35f};
        default:
            // Outside the two selection modes no tile can be selected, and what is not installed
            // sits at 0.0.
            return {false, 1.0f, installed ? 1.0f : 0.0f};
    }
}

boost::shared_ptr<PlugContainerWrapper> addGroup(UIComponent& row, const std::wstring& title) {
    auto group = boost::make_shared<PlugContainerWrapper>(title, kTitleInset);
    row.addChild(group);
    return group;
}

}  // namespace

MainScreen::MainScreen(EventSlot<InstallerMode>& modeChanged, ModeSource mode, Controller controller)
    : mode_(std::move(mode)), controller_(std::move(controller)) {
    // Calling an empty std::function throws, so each gap is filled once here and later calls need
    // no test.
    if (!controller_.hasErrorDialog)
        controller_.hasErrorDialog = [] { return false; };
    if (!controller_.engine.installCore)
        controller_.engine.installCore = [](std::uint32_t) { return false; };
    if (!controller_.engine.uninstallCore)
        controller_.engine.uninstallCore = [] { return false; };

    setProperty(backgroundColor, kScreenBackground);

    auto column = boost::make_shared<VListContainer>();
    column->anchorAll(0);
    addChild(column);
    column->addChild(buildList());

    usageTest_ = boost::make_shared<UsageTestContainer>();
    usageTest_->setHorizontalAlignment(kAlignFill);
    usageTest_->setSuppressed(true);
    column->addChild(usageTest_);

    buttonBar_ = boost::make_shared<ActionBar>();
    column->addChild(buttonBar_);
    const auto token = eventToken();
    cancelButton_ = buttonBar_->cancelButton();
    cancelButton_->clicked.then(token, this, &MainScreen::cancel);
    actionButton_ = buttonBar_->actionButton();
    actionButton_->clicked.then(token, this, &MainScreen::runMainAction);

    PluginRepository& repository = *ContextScope::get<PluginRepository>();
    repository.changed.then(token, this, &MainScreen::rebuildPluginList);
    // Only after the list, band and bar are built: the rebuild ends in refreshActionBar, which
    // uses linksLabel_, usageTest_ and buttonBar_ and already calls mode_().
    rebuildPluginList();
    modeChanged.then(token, this, &MainScreen::onModeChanged);
    refreshActionBar();
}

MainScreen::~MainScreen() = default;

// Also fills scroller_, linksLabel_ and the three grid members. The groups are built once; a
// repository reload replaces only the tiles inside them.
boost::shared_ptr<UIComponent> MainScreen::buildList() {
    scroller_ = boost::make_shared<Scroller>(Orientation::Vertical);
    scroller_->anchorAll(0);
    scroller_->content()->anchorLeftRight(0, 0);

    auto inside = boost::make_shared<UIComponent>();
    inside->setHorizontalAlignment(kAlignFill);
    linksLabel_ = boost::make_shared<Label>();
    // The word after "c=" must match a name onLinkClicked compares with; the word after the bar is
    // the text shown.
    linksLabel_->setText(L"Select [c=selectAll|all] / [c=selectNone|none]");
    linksLabel_->anchorRight(20);
    linksLabel_->anchorTop(10);
    linksLabel_->setVisibility(kCollapsed);
    linksLabel_->linkClicked.then(eventToken(), this, &MainScreen::onLinkClicked);
    inside->addChild(linksLabel_);

    auto groups = boost::make_shared<HListContainer>();
    groups->setHorizontalAlignment(kAlignFill);
    groups->anchorAll(60, 50, 60, 30);
    groups->setSpacing(20);
    const auto premium = addGroup(*groups, L"Premium Plugins");
    // Group and tile get the same width, so premium stays one tile wide while the other two groups
    // fill the rest of the row.
    premium->setFixedWidth(kPremiumWidth);
    premium->setTileWidth(kPremiumWidth);
    premiumGrid_ = premium->grid();
    const auto groundkit = addGroup(*groups, L"Groundkit");
    groundkit->setHorizontalAlignment(kAlignFill);
    groundkitGrid_ = groundkit->grid();
    const auto banks = addGroup(*groups, L"Content Banks");
    banks->setHorizontalAlignment(kAlignFill);
    bankGrid_ = banks->grid();
    inside->addChild(groups);
    scroller_->content()->addChild(inside);

    addEdgeScrollbar(scroller_);
    return scroller_;
}

void MainScreen::rebuildPluginList() {
    while (!tiles_.empty()) {
        // Held by value, because removePlugin erases the tile this pointer is read from and still
        // needs the product afterwards.
        const boost::shared_ptr<Plugin> plugin = tiles_.back()->plugin();
        removePlugin(plugin);
    }
    // A copy: the list is the repository's own.
    const std::vector<boost::shared_ptr<Plugin>> plugins = ContextScope::get<PluginRepository>()->plugins();
    for (const auto& plugin : plugins) {
        addPlugin(plugin);
    }
    refreshActionBar();
}

// The product with the "anvilbase" format gets a tile in tiles_ but no place in a grid. It has no
// parent, so refreshActionBar passes over it, yet its install and task events are followed like
// the others'.
void MainScreen::addPlugin(const boost::shared_ptr<Plugin>& plugin) {
    const auto token = eventToken();
    auto tile = boost::make_shared<PluginItem>(plugin);
    tile->setHorizontalAlignment(kAlignFill);
    tile->toggleRequested.then(token, this, &MainScreen::onTileToggled);
    tiles_.push_back(tile);

    if (!plugin->hasFormat(L"anvilbase")) {
        // Premium is tested first, so a premium bank goes to the premium group.
        const auto& grid = tile->isPremium() ? premiumGrid_ : tile->isBank() ? bankGrid_ : groundkitGrid_;
        const auto& children = grid->children();
        // Before the first tile whose name is not less, so an equal name goes first.
        // By the name the tile shows.
        const auto at = std::lower_bound(children.begin(), children.end(), shownName(*plugin),
                                         [](const UIComponent::Ptr& child, const std::wstring& name) {
                                             // The cast holds as long as the grids contain nothing
                                             // but PluginItem, the one type inserted here. The
                                             // search also needs the children sorted by this same
                                             // comparison, which each insertion keeps up.
                                             const auto& placed = static_cast<const PluginItem&>(*child);
                                             return naturalCompare(shownName(*placed.plugin()), name) < 0;
                                         });
        // With Ash and Cedar placed, Birch gets index 1; a second Cedar also gets index 1, ahead
        // of the first.
        grid->insertChild(int(at - children.begin()), tile);
    }

    plugin->installedChanged.then(token, this, &MainScreen::refreshActionBar);
    plugin->taskListChanged.then(token, this, &MainScreen::refreshActionBar);
}

void MainScreen::removePlugin(const boost::shared_ptr<Plugin>& plugin) {
    const auto token = eventToken();
    const auto at = std::find_if(tiles_.begin(), tiles_.end(),
                                 [&plugin](const auto& tile) { return tile->plugin() == plugin; });
    if (at != tiles_.end()) {
        // A copy of the pointer keeps the tile alive through removeFromParent and the erase.
        const boost::shared_ptr<PluginItem> tile = *at;
        tile->toggleRequested.disconnect(token);
        tile->removeFromParent();
        tiles_.erase(at);
    }
    // The product can outlive its tile. Left connected, it would go on calling this screen, and
    // adding it again would connect it a second time.
    plugin->installedChanged.disconnect(token);
    plugin->taskListChanged.disconnect(token);
}

void MainScreen::select(PluginItem& tile) {
    selection_.insert(tile.plugin());
    tile.setSelected(true);
}

// Goes by the selectable flags the last refreshActionBar set, so the mode must be in force and
// refreshed first. In uninstall mode the same call picks the installed products.
void MainScreen::preselectForInstall() {
    for (const auto& tile : tiles_) {
        if (tile->selectable()) {
            select(*tile);
        }
    }
    refreshActionBar();
}

void MainScreen::clearSelection() {
    for (const auto& tile : tiles_) {
        tile->setSelected(false);
    }
    selection_.clear();
    refreshActionBar();
}

void MainScreen::onLinkClicked(Label&, const std::wstring& name) {
    if (name == L"selectAll") {
        preselectForInstall();
    } else if (name == L"selectNone") {
        clearSelection();
    }
}

void MainScreen::onTileToggled(PluginItem& tile) {
    // The set decides, not the tile's own flag.
    const auto at = selection_.find(tile.plugin());
    if (at != selection_.end()) {
        selection_.erase(at);
        tile.setSelected(false);
    } else {
        select(tile);
    }
    refreshActionBar();
}

void MainScreen::cancel() {
    // Cleared before the mode request, so the refresh that follows the new mode already counts
    // nothing selected.
    clearSelection();
    modeRequested.emit(InstallerMode::Idle);
}

// False when no location is enabled, since any_of over no match is false; the installed engine
// must also accept the product.
bool MainScreen::isInstallable(const Plugin& plugin) const {
    const Configuration& configuration = *ContextScope::get<Configuration>();
    const bool hasLocation = std::any_of(
        configuration.locations.begin(), configuration.locations.end(),
        [&plugin](const InstallLocation& row) { return row.enabled && plugin.hasFormat(row.id); });
    return hasLocation && plugin.canInstallWithInstalledCore();
}

void MainScreen::refreshActionBar() {
    const InstallerMode mode = mode_();
    for (const auto& tile : tiles_) {
        if (!tile->parent()) {
            continue;
        }
        const Plugin& plugin = *tile->plugin();
        const bool installed = plugin.isInstalled();
        // The location search runs only in install mode, the one mode in which lookIn reads its
        // result.
        const TileLook look =
            lookIn(mode, installed, mode == InstallerMode::SelectInstall && isInstallable(plugin));
        tile->setVisible(true);
        tile->setSelectable(look.selectable);
        tile->setSelectedColorLevel(look.selectedLevel);
        tile->setUnselectedColorLevel(look.unselectedLevel);
    }

    const ActionBarRow row = actionBarRow(mode, selection_.size());
    linksLabel_->setVisible(row.linksShown, true);
    buttonBar_->apply(row);
    usageTest_->setSuppressed(row.warningSuppressed);
    setVisible(row.screenShown, true);

    // A run ends in its tick: ended by a refresh that follows the mode event instead (the selection
    // cleared on entering Working), its closing line would be wiped by the tick's refresh.
    if (!ContextScope::get<TaskExecutor>()->pendingTasks().empty() ||
        (mode == InstallerMode::Working && (inModeEvent_ || tickPending()))) {
        // The run ends in a later call from tick, so tickPending() must be false again by the time
        // tick calls this method.
        requestTick();
        return;
    }
    if (mode == InstallerMode::Working) {
        // Taken out before the emit, which can lead back here through the mode event. A moved-from
        // optional still holds a value, so the reset is needed to keep this outcome from closing
        // the next run.
        const std::optional<RunOutcome> run = std::move(run_);
        run_.reset();
        // Must come before showFinished, which shows nothing unless mode_() already answers Idle.
        modeRequested.emit(InstallerMode::Idle);
        // An error dialog tells of a failure, not of what else was left undone: the names stay in the
        // bar under it.
        if (run && !run->allDone())
            showFinished(run->closingLine(), L"Ok");
        else if (!controller_.hasErrorDialog())
            showFinished(L"Done!");
    }
}

void MainScreen::followRun(RunOutcome outcome) {
    run_ = std::move(outcome);
}

void MainScreen::onModeChanged() {
    inModeEvent_ = true;
    refreshActionBar();
    inModeEvent_ = false;
}

void MainScreen::tick() {
    UIComponent::tick();
    const auto& pending = ContextScope::get<TaskExecutor>()->pendingTasks();
    if (pending.empty()) {
        // Refreshed while the mode may still be Working: this is the call that ends a run.
        refreshActionBar();
        buttonBar_->setBusy(false);
        return;
    }
    // Each tick asks for the next, so polling stops by itself once the queue is empty.
    requestTick();
    buttonBar_->showStatus(pending.front()->statusText());
}

void MainScreen::showFinished(const ClosingLine& message, const std::wstring& dismissCaption) {
    // Logged ahead of the mode test, so the line is kept even when the bar may not show it.
    if (!message.sentences().empty())
        logInfo(message.text());
    // In another mode the bar holds that mode's buttons, which a closing message would replace.
    if (mode_() != InstallerMode::Idle)
        return;
    buttonBar_->showFinished(message, dismissCaption);
}

void MainScreen::showFinished(const std::wstring& message, const std::wstring& dismissCaption) {
    showFinished(ClosingLine(message), dismissCaption);
}

void MainScreen::runMainAction() {
    const InstallerMode mode = mode_();
    // A snapshot in the set's ownership order, so products are submitted neither by name nor by
    // place on screen.
    const std::vector<boost::shared_ptr<Plugin>> selected(selection_.begin(), selection_.end());
    std::optional<RunOutcome> run;
    const std::optional<InstallerMode> next = submitMainAction(mode, selected, controller_.engine, &run);
    // An install that could not take a release has been reported; the choice stays for another try.
    if (!next)
        return;
    // Handed over before Working is requested, because the run may end at the very next tick.
    if (run)
        followRun(std::move(*run));
    for (const auto& tile : tiles_) {
        tile->setSelected(false);
    }
    selection_.clear();
    refreshActionBar();
    // Last, with the selection already empty. If every selected product was left out and nothing
    // is pending, the run still passes through Working, and the next tick closes it with their
    // names.
    modeRequested.emit(*next);
}

}  // namespace qm

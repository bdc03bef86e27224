/*
 * Drives a MainScreen over a fixture catalogue and checks how products are grouped, how tiles and
 * the button bar follow the mode, and how a run of tasks starts and ends. The fixture plays the
 * controller: setMode stores the mode, emits modeChanged and then adjusts the selection, while the
 * screen's own wishes come back through modeRequested into a list. Those wishes change the mode
 * when followRequests is set; otherwise they are just recorded, which lets a test tell the
 * screen's work from the controller's. An executor a test wants used is added to a ContextScope
 * before the screen is made. Runs advance by explicit runTick calls, so a test sees the state
 * between two polls.
 */
#include "frontend/main_screen.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "engine/install_location.h"
#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "frontend/action_bar.h"
#include "frontend/usage_test_container.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/frontend/recording_task_executor.h"
#include "tests/frontend/tile_fixture.h"
#include "ui/widgets/button_bar.h"
#include "ui/widgets/fade_container.h"
#include "ui/widgets/grid_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_button.h"

namespace qm {
namespace {

// A pending task whose status line the test sets.
class StatusTask final : public InstallerTask {
  public:
    // In the initialiser the name outside the parentheses is the field and the one inside is the
    // parameter, so the caller's text is moved into the field.
    explicit StatusTask(std::wstring status) : status(std::move(status)) {}
    TaskState run() override { return TaskState::Done; }
    float progress() const override { return 0; }
    std::wstring statusText() const override { return status; }
    std::wstring status;
};

// An executor whose pending list is the test's: tasks stay pending until the test drops them.
class PendingListExecutor final : public TaskExecutor {
  public:
    // Queues the task and never calls run(), so a run lasts exactly as long as the test leaves
    // something in the list.
    void submit(boost::shared_ptr<InstallerTask> task) override { pending.push_back(std::move(task)); }
    void stop() override {}
    const std::vector<boost::shared_ptr<InstallerTask>>& pendingTasks() const override { return pending; }
    float progress() const override { return 0; }
    // Public so that a test can replace the whole list between two ticks, without going through
    // submit.
    std::vector<boost::shared_ptr<InstallerTask>> pending;
};

// The display names of a grid's tiles, top to bottom and column by column.
std::vector<std::wstring> namesIn(const GridContainer& grid) {
    std::vector<std::wstring> names;
    // The cast is unchecked: it relies on a grid holding nothing but PluginItem children. Putting
    // another component into a product grid would make this undefined behaviour.
    for (const auto& child : grid.children())
        names.push_back(static_cast<const PluginItem&>(*child).plugin()->displayName());
    return names;
}

// Stands in for the controller around the screen. The callbacks given to the screen read the
// fields here when they are called, so a test can change the mode or the error dialog flag after
// the screen exists.
class MainScreenTest : public test::TileFixture {
  protected:
    // Builds a screen whose callbacks lead back into this fixture. The caller has to store the
    // result in the screen field before a request is followed, because setMode reaches the screen
    // through that field.
    boost::shared_ptr<MainScreen> makeScreen() {
        MainScreen::Controller controller;
        controller.hasErrorDialog = [this] { return errorDialog; };
        // The engine callbacks note the call and report success without touching a bundle, so a
        // test can check whether the engine was asked for, and at which release.
        controller.engine.installCore = [this](std::uint32_t release) {
            engineCalls.push_back(L"install " + std::to_wstring(release));
            return true;
        };
        controller.engine.uninstallCore = [this] {
            engineCalls.push_back(L"uninstall");
            return true;
        };
        auto made = boost::make_shared<MainScreen>(
            modeChanged, [this] { return mode; }, controller);
        made->modeRequested.connect(token_, [this](InstallerMode m) {
            requested.push_back(m);
            // With the flag off the mode stays as it was, so a changed selection after a request
            // is the screen's own doing. With it on, setMode runs nested inside the screen's call
            // that made the request.
            if (followRequests)
                setMode(m);
        });
        return made;
    }
    // What the controller does on a mode switch.
    void setMode(InstallerMode next) {
        // Stored before the event goes out, because the screen asks for the current mode through
        // its callback and has to get the new one while it handles the event.
        mode = next;
        modeChanged.emit(next);
        // Entering any mode other than SelectInstall ends with an empty selection, SelectUninstall
        // included. A test that wants a certain selection therefore makes it after this call.
        if (next == InstallerMode::SelectInstall)
            screen->preselectForInstall();
        else
            screen->clearSelection();
    }
    // Searches the screen's tile list and not the grids, so it also finds the engine's tile, which
    // no grid holds. The id has to exist: ADD_FAILURE records the miss and goes on, and callers
    // dereference the result directly.
    boost::shared_ptr<PluginItem> tileOf(const std::wstring& id) {
        for (const auto& tile : screen->tiles()) {
            if (tile->plugin()->id() == id)
                return tile;
        }
        ADD_FAILURE() << "no tile";
        return {};
    }
    std::vector<std::wstring> selectedIds() {
        std::vector<std::wstring> ids;
        for (const auto& plugin : screen->selection())
            ids.push_back(plugin->id());
        // Sorted so that the checks do not depend on the order in which the screen keeps its
        // selection. Expected lists have to be written in sorted order too, such as old, strings,
        // synth.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::wstring barText() const { return screen->buttonBar()->statusLabel()->text(); }
    // Looks at the component's own flag and not at its parents, so a visible child of a collapsed
    // component counts as shown.
    static bool shown(const UIComponent& component) {
        return component.visibility() == UIComponent::kVisible;
    }

    InstallerMode mode = InstallerMode::Startup;
    // The screen's requests switch the mode as the controller's setMode does.
    bool followRequests = false;
    bool errorDialog = false;
    std::vector<std::wstring> engineCalls;
    EventSlot<InstallerMode> modeChanged;
    std::vector<InstallerMode> requested;
    // One token serves all of the fixture's connections. It points to an int just to have
    // something to point at; the value is not read here.
    boost::shared_ptr<const void> token_ = boost::make_shared<const int>(0);
    // Declared last and so destroyed first, while the mode, the event and the lists that its
    // callbacks use still exist.
    boost::shared_ptr<MainScreen> screen;
};

// No mode event is sent here, so what is checked is the state the constructor leaves behind, with
// the mode still at Startup.
TEST_F(MainScreenTest, BuildsTheTreeWithItsCollapsedBarAndSuppressedBand) {
    screen = makeScreen();
    EXPECT_EQ(screen->backgroundColor, 0xFF222222u);
    EXPECT_EQ(screen->linksLabel()->text(), L"Select [c=selectAll|all] / [c=selectNone|none]");
    EXPECT_EQ(screen->linksLabel()->visibility(), UIComponent::kCollapsed);
    EXPECT_TRUE(screen->usageTest()->suppressed());
    EXPECT_EQ(screen->cancelButton()->text(), L"Cancel");
    EXPECT_EQ(screen->actionButton()->text(), L"Install");
    EXPECT_EQ(screen->cancelButton()->visibility(), UIComponent::kCollapsed);
    EXPECT_EQ(screen->actionButton()->visibility(), UIComponent::kCollapsed);
    EXPECT_EQ(screen->buttonBar()->children().size(), 4u);  // spinner, text, Cancel, action
}

TEST_F(MainScreenTest, AnEmptyCatalogueCollapsesEveryGroup) {
    PluginRepository empty;
    ContextScope scope;
    // Added before the screen is built, so the screen finds this empty catalogue and not the
    // fixture's filled one.
    scope.add(&empty);
    screen = makeScreen();
    EXPECT_TRUE(screen->tiles().empty());
    for (const auto& grid : {screen->premiumGrid(), screen->groundkitGrid(), screen->bankGrid()}) {
        EXPECT_TRUE(grid->children().empty());
        // The collapsed component is the grid's parent, which holds the whole group; the grid
        // itself is just empty.
        EXPECT_EQ(grid->parent()->visibility(), UIComponent::kCollapsed);
    }
}

TEST_F(MainScreenTest, GroupsHoldTheirProductsInNaturalOrderAndTheEngineNowhere) {
    screen = makeScreen();
    EXPECT_EQ(namesIn(*screen->premiumGrid()), std::vector<std::wstring>{L"Alpha Synth"});
    // Digits are compared as numbers: 2 comes before 10, so "Plug 2" precedes "Plug 10". Comparing
    // character by character would turn them round, since '1' sorts before '2'.
    EXPECT_EQ(namesIn(*screen->groundkitGrid()),
              (std::vector<std::wstring>{L"Delay", L"Old", L"Plug 2", L"Plug 10"}));
    EXPECT_EQ(namesIn(*screen->bankGrid()), std::vector<std::wstring>{L"Strings"});
    // Every product has a tile in catalogue order; the engine's is placed nowhere.
    EXPECT_EQ(screen->tiles().size(), repository_.plugins().size());
    EXPECT_EQ(screen->tiles().front()->plugin()->id(), L"core");
    // The engine keeps a tile in the list without a parent, so the tile count matches the
    // catalogue although the three grids together hold one tile fewer.
    EXPECT_FALSE(tileOf(L"core")->parent());
    for (const auto& grid : {screen->premiumGrid(), screen->groundkitGrid(), screen->bankGrid()})
        EXPECT_EQ(grid->parent()->visibility(), UIComponent::kVisible);
}

TEST_F(MainScreenTest, AnEqualNameGoesFirstAndAPicturedBankIsPremium) {
    screen = makeScreen();
    // Shares its display name with the catalogue's "Delay" but has its own id, so the pointer
    // comparison below shows which of the two equal names stands first.
    auto twin = boost::make_shared<Plugin>(Plugin::Description{L"delay2", L"Delay", L"Delay2"});
    twin->addFormat(L"au");
    screen->addPlugin(twin);
    const auto& first = static_cast<const PluginItem&>(*screen->groundkitGrid()->children().at(0));
    EXPECT_EQ(first.plugin(), twin);

    // The picture is written before the product is added, because the group is chosen on adding.
    // An empty file is enough: the bank product then lands in the premium grid, sorted behind
    // "Alpha Synth".
    resources_.write("pictured_menu.png", "");
    auto pictured = boost::make_shared<Plugin>(Plugin::Description{L"pictured", L"Brass", L"Brass"});
    pictured->addFormat(L"bank");
    screen->addPlugin(pictured);
    EXPECT_EQ(namesIn(*screen->premiumGrid()), (std::vector<std::wstring>{L"Alpha Synth", L"Brass"}));
}

// A blank name shows the id on the tile, and the tile stands where that id falls in the order.
TEST_F(MainScreenTest, ABlankNamedProductStandsByItsId) {
    screen = makeScreen();
    // The name is made of plain spaces around a no-break space, so a blank check that knows just
    // the ASCII space would take it for a real name.
    auto blank = boost::make_shared<Plugin>(Plugin::Description{L"Phaser", L" \u00a0 ", L"Phaser"});
    blank->addFormat(L"au");
    screen->addPlugin(blank);
    const auto& tiles = screen->groundkitGrid()->children();
    ASSERT_EQ(tiles.size(), 5u);
    // The order is Delay, Old, Phaser, Plug 2, Plug 10: "Ph" sorts before "Pl", which gives index
    // 2. Sorted by its blank name, the tile would not stand between these two.
    EXPECT_EQ(static_cast<const PluginItem&>(*tiles.at(2)).plugin(), blank);
    EXPECT_EQ(static_cast<const PluginItem&>(*tiles.at(2)).nameLabel()->text(), L"Phaser");
}

TEST_F(MainScreenTest, TileStatesFollowTheModeForInstalledFittingAndUnfittingProducts) {
    // Engine 1.0.0: "old" installed, "synth" fits, "delay" (only in 2.0.0) does not.
    setInstalled({{L"core", "1.0.0"}, {L"old", "1.0.0"}});
    screen = makeScreen();
    struct Case {
        InstallerMode mode;
        const wchar_t* id;
        bool selectable;
        float selectedLevel;
        float unselectedLevel;
    };
    // In SelectInstall a candidate sits at 0.35 until it is selected and rises to 1, while an
    // installed product stays at 1 either way. SelectUninstall turns this round: an installed
    // product drops from 1 to 0.35 when selected. In Idle the unselected level tells installed (1)
    // from not installed (0).
    const std::vector<Case> cases = {
        {InstallerMode::SelectInstall, L"old", false, 1, 1},
        {InstallerMode::SelectInstall, L"synth", true, 1, 0.35f},
        {InstallerMode::SelectInstall, L"delay", false, 1, 0.35f},
        {InstallerMode::SelectUninstall, L"old", true, 0.35f, 1},
        {InstallerMode::SelectUninstall, L"synth", false, 0.35f, -0.35f},
        {InstallerMode::SelectUninstall, L"delay", false, 0.35f, -0.35f},
        {InstallerMode::Idle, L"old", false, 1, 1},
        {InstallerMode::Idle, L"synth", false, 1, 0},
        {InstallerMode::Working, L"delay", false, 1, 0},
        {InstallerMode::Configure, L"old", false, 1, 1},
    };
    // All cases run on the same screen one after another, so a mode has to set the levels and the
    // selectable flag in full and leave nothing over from the case before.
    for (const Case& c : cases) {
        // Copies the id character by character into a narrow string, which is fine for these ASCII
        // ids.
        SCOPED_TRACE(std::to_string(int(c.mode)) + " " + std::string(c.id, c.id + wcslen(c.id)));
        setMode(c.mode);
        const auto tile = tileOf(c.id);
        EXPECT_EQ(tile->selectable(), c.selectable);
        EXPECT_EQ(tile->selectedColorLevel(), c.selectedLevel);
        EXPECT_EQ(tile->unselectedColorLevel(), c.unselectedLevel);
        EXPECT_TRUE(tile->isVisible());
    }
}

TEST_F(MainScreenTest, WithoutAnEnabledLocationForItsFormatNothingIsInstallable) {
    // Taken by reference, so the flag is changed in the fixture's configuration itself. The bank
    // row stays on, which leaves "strings" as the one product with a place to go.
    for (InstallLocation& row : configuration_.locations) {
        if (row.id != L"bank")
            row.enabled = false;
    }
    screen = makeScreen();
    setMode(InstallerMode::SelectInstall);
    EXPECT_EQ(selectedIds(), std::vector<std::wstring>{L"strings"});
    for (InstallLocation& row : configuration_.locations)
        row.enabled = false;
    // The rows were edited without an event, so the mode is left and entered again to have the
    // products judged anew. Idle also empties the selection, so "strings" cannot simply be left
    // over from the first round.
    setMode(InstallerMode::Idle);
    setMode(InstallerMode::SelectInstall);
    EXPECT_TRUE(screen->selection().empty());
}

TEST_F(MainScreenTest, EnteringInstallModeSelectsEveryInstallableTile) {
    setInstalled({{L"core", "1.0.0"}, {L"old", "1.0.0"}});
    screen = makeScreen();
    setMode(InstallerMode::SelectInstall);
    // "old" is missing because it is installed already, and "delay" because engine 1.0.0 does not
    // carry it. The selection comes from preselectForInstall, which setMode calls.
    EXPECT_EQ(selectedIds(), (std::vector<std::wstring>{L"strings", L"synth"}));
    EXPECT_TRUE(tileOf(L"synth")->selected());
    EXPECT_FALSE(tileOf(L"delay")->selected());
    setMode(InstallerMode::Idle);
    EXPECT_TRUE(screen->selection().empty());
    EXPECT_FALSE(tileOf(L"synth")->selected());
}

TEST_F(MainScreenTest, LinksSelectAllSelectableKeepingOthersAndNoneEmpties) {
    setInstalled({{L"core", "1.0.0"}, {L"old", "1.0.0"}});
    screen = makeScreen();
    // The event is sent by hand and not through setMode, because setMode would preselect the
    // installable tiles and leave the link nothing to add.
    mode = InstallerMode::SelectInstall;
    modeChanged.emit(mode);
    // A selection the mode would not offer stays.
    screen->onTileToggled(*tileOf(L"old"));
    Label& links = *screen->linksLabel();
    links.linkClicked.emit(links, L"selectAll");
    // "old" is installed and so not selectable in this mode, yet onTileToggled took it and
    // selectAll adds to the set without replacing it: one kept plus two selectable makes three.
    EXPECT_EQ(selectedIds(), (std::vector<std::wstring>{L"old", L"strings", L"synth"}));
    EXPECT_TRUE(tileOf(L"old")->selected());

    // An unknown link name is ignored, so the count stays at 3.
    links.linkClicked.emit(links, L"selectSome");
    EXPECT_EQ(screen->selectionCount(), 3u);
    links.linkClicked.emit(links, L"selectNone");
    EXPECT_TRUE(screen->selection().empty());
    for (const auto& tile : screen->tiles())
        EXPECT_FALSE(tile->selected());
}

TEST_F(MainScreenTest, ATileTogglesItsProductAndCancelAsksForIdle) {
    screen = makeScreen();
    setMode(InstallerMode::SelectInstall);
    screen->clearSelection();
    const auto synth = tileOf(L"synth");
    // Goes through the tile's own event, so it also proves that the screen is connected to its
    // tiles; calling onTileToggled directly would not.
    synth->toggleRequested.emit(*synth);
    EXPECT_TRUE(synth->selected());
    EXPECT_EQ(screen->selectionCount(), 1u);
    synth->toggleRequested.emit(*synth);
    EXPECT_FALSE(synth->selected());
    EXPECT_TRUE(screen->selection().empty());

    synth->toggleRequested.emit(*synth);
    // followRequests is off, so nothing calls setMode here: the empty selection checked next is
    // the work of cancel() itself, and the request for Idle is merely recorded.
    screen->cancel();
    EXPECT_TRUE(screen->selection().empty());
    EXPECT_FALSE(synth->selected());
    EXPECT_EQ(requested, std::vector<InstallerMode>{InstallerMode::Idle});
}

TEST_F(MainScreenTest, TheEnginesEventsStillRefreshTheTiles) {
    screen = makeScreen();
    setMode(InstallerMode::SelectInstall);
    const auto delay = tileOf(L"delay");
    ASSERT_TRUE(delay->selectable());
    // Only the engine rescans: engine 3.0.0 does not carry "delay".
    const auto core = tileOf(L"core")->plugin();
    // The new version has to be on disk before the rescan looks for it. Nothing about "delay"
    // itself changes, so its tile can lose the selectable flag just through the engine's event.
    test::writeBundle(bundlePath(test::rowOf(configuration_, PluginFormat::Core), core->fileName()), "3.0.0");
    core->rescanInstalled();
    EXPECT_FALSE(delay->selectable());
}

TEST_F(MainScreenTest, ARebuildMakesNewUnselectedTilesAndKeepsTheSelectionSet) {
    screen = makeScreen();
    setMode(InstallerMode::SelectInstall);
    // A copy of the list, not a reference. It keeps the old tiles alive across the rebuild, so no
    // new tile can reuse an old one's address and make the pointer comparison below misleading.
    const auto before = screen->tiles();
    const std::size_t selected = screen->selectionCount();
    // Without this the later comparison of the counts could pass as 0 against 0.
    ASSERT_GT(selected, 0u);
    // A catalogue loads once per process; its event stands for a later reload.
    repository_.changed.emit(repository_);
    ASSERT_EQ(screen->tiles().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_NE(screen->tiles()[i], before[i]);
        // The tile's flag and the screen's selection set are separate: after a rebuild the flags
        // start unset while the set keeps its count.
        EXPECT_FALSE(screen->tiles()[i]->selected());
        EXPECT_FALSE(before[i]->parent());
    }
    EXPECT_EQ(screen->selectionCount(), selected);
    EXPECT_EQ(namesIn(*screen->groundkitGrid()),
              (std::vector<std::wstring>{L"Delay", L"Old", L"Plug 2", L"Plug 10"}));
}

TEST_F(MainScreenTest, RemovingAProductWithoutATileOnlyDisconnectsIt) {
    screen = makeScreen();
    // Never part of the catalogue, so the screen has no tile for it and the removal must leave the
    // tile count alone.
    auto stray = boost::make_shared<Plugin>(Plugin::Description{L"stray", L"Stray", L"Stray"});
    screen->removePlugin(stray);
    EXPECT_EQ(screen->tiles().size(), repository_.plugins().size());

    const auto synth = tileOf(L"synth")->plugin();
    screen->removePlugin(synth);
    EXPECT_EQ(screen->tiles().size(), repository_.plugins().size() - 1);
    // "synth" was the one product in the premium grid, so removing it also collapses the group
    // around that grid.
    EXPECT_TRUE(screen->premiumGrid()->children().empty());
    EXPECT_EQ(screen->premiumGrid()->parent()->visibility(), UIComponent::kCollapsed);
}

TEST_F(MainScreenTest, NarrowingTheWindowReflowsTheGroupsIntoFewerColumns) {
    setInstalled({{L"core", "2.0.0"}, {L"old", "1.0.0"}});
    screen = makeScreen();
    screen->anchorAll(0);
    // The screen is attached to the root and anchored to it, so that changing the root's size
    // reaches the grids' layout.
    ui->root()->addChild(screen);
    ui->root()->setFixedSize(1400, 500);
    setMode(InstallerMode::SelectInstall);
    screen->onTileToggled(*tileOf(L"plug10"));
    for (int i = 0; i < 6; ++i)
        step(50);
    const auto groundkit = screen->groundkitGrid();
    EXPECT_EQ(groundkit->columns(), 2);
    EXPECT_EQ(screen->premiumGrid()->columns(), 1);
    ASSERT_TRUE(renderTo("main_screen_wide.png"));

    // Just the window's width changes. The four groundkit tiles go from two columns to one;
    // premium has a single tile and stays at one column throughout.
    ui->root()->setFixedSize(1000, 500);
    settle();
    EXPECT_EQ(groundkit->columns(), 1);
    EXPECT_EQ(screen->premiumGrid()->columns(), 1);
    ASSERT_TRUE(renderTo("main_screen_narrow.png"));
}

TEST_F(MainScreenTest, TheBarShowsTheRowOfTheModeAndCountsTheSelection) {
    setInstalled({{L"core", "2.0.0"}, {L"old", "1.0.0"}, {L"synth", "2.0.0"}, {L"delay", "2.0.0"}});
    screen = makeScreen();
    const auto& action = *screen->actionButton();
    const auto& cancel = *screen->cancelButton();

    setMode(InstallerMode::SelectUninstall);
    EXPECT_TRUE(shown(*screen->linksLabel()));
    EXPECT_TRUE(shown(*screen->buttonBar()));
    EXPECT_TRUE(shown(action) && shown(cancel));
    EXPECT_EQ(action.text(), L"Uninstall");
    // An empty selection disables the action and shows the prompt; the three toggles below replace
    // the prompt with the count and enable the button.
    EXPECT_FALSE(action.isEnabled());
    EXPECT_EQ(barText(), L"Select plugins to uninstall.");
    EXPECT_FALSE(screen->usageTest()->suppressed());
    for (const wchar_t* id : {L"old", L"synth", L"delay"})
        screen->onTileToggled(*tileOf(id));
    EXPECT_EQ(barText(), L"3 plugins selected for uninstallation.");
    EXPECT_TRUE(action.isEnabled());

    setMode(InstallerMode::SelectInstall);
    EXPECT_EQ(action.text(), L"Install");
    // setMode has preselected the installable products, so the expected text takes its number from
    // the screen. The bar must agree with selectionCount(), whatever the catalogue yields.
    EXPECT_EQ(barText(), std::to_wstring(screen->selectionCount()) + L" plugins selected for installation.");
    screen->clearSelection();
    EXPECT_EQ(barText(), L"Select plugins to install.");
    EXPECT_FALSE(action.isEnabled());

    struct Case {
        InstallerMode mode;
        bool screenShown;
    };
    // Idle differs from the others just in keeping the screen itself visible. The bar, the links
    // and the usage test are hidden or suppressed in all seven, and the bar's text is empty.
    for (const Case c : {Case{InstallerMode::Idle, true}, Case{InstallerMode::Update, false},
                         Case{InstallerMode::Configure, false}, Case{InstallerMode::Eula, false},
                         Case{InstallerMode::Startup, false}, Case{InstallerMode::Diagnostics, false},
                         Case{InstallerMode::Fix, false}}) {
        SCOPED_TRACE(int(c.mode));
        setMode(c.mode);
        EXPECT_EQ(shown(*screen), c.screenShown);
        EXPECT_FALSE(shown(*screen->buttonBar()));
        EXPECT_FALSE(shown(*screen->linksLabel()));
        EXPECT_TRUE(screen->usageTest()->suppressed());
        EXPECT_EQ(barText(), L"");
    }
}

TEST_F(MainScreenTest, ARunShowsTheFirstTasksStatusAndEndsIdleWithDone) {
    PendingListExecutor executor;
    ContextScope scope;
    // Has to be in place before the screen is made and must outlast the ticks, since each tick
    // looks at this executor's pending list.
    scope.add<TaskExecutor>(&executor);
    followRequests = true;
    screen = makeScreen();
    setMode(InstallerMode::SelectInstall);
    screen->clearSelection();
    const auto first = boost::make_shared<StatusTask>(L"Installing Alpha Synth...");
    const auto silent = boost::make_shared<StatusTask>(L"");
    // The list is filled by hand, so the run is tested without submitting anything through the
    // screen. The first entry is the one whose status the bar shows.
    executor.pending = {first, silent};
    setMode(InstallerMode::Working);
    EXPECT_TRUE(shown(*screen->buttonBar()));
    EXPECT_FALSE(shown(*screen->actionButton()) || shown(*screen->cancelButton()));
    EXPECT_TRUE(screen->usageTest()->suppressed());
    ASSERT_TRUE(screen->tickPending()) << "pending tasks are polled at the next frame";

    screen->runTick();
    EXPECT_EQ(barText(), L"Installing Alpha Synth...");
    EXPECT_TRUE(screen->buttonBar()->isBusy());
    EXPECT_TRUE(screen->tickPending());
    // A task without a status stops the spinner and keeps the last text.
    executor.pending = {silent};
    screen->runTick();
    EXPECT_EQ(barText(), L"Installing Alpha Synth...");
    EXPECT_FALSE(screen->buttonBar()->isBusy());

    // An empty list ends the run at the next tick: the screen asks for Idle, the fixture follows,
    // and the message is shown after that. The order matters because entering Idle by itself
    // leaves the bar hidden and its text empty.
    executor.pending.clear();
    screen->runTick();
    EXPECT_FALSE(screen->tickPending()) << "ticks stop with the queue";
    EXPECT_EQ(mode, InstallerMode::Idle);
    EXPECT_EQ(barText(), L"Done!");
    EXPECT_TRUE(shown(*screen->buttonBar()));
    EXPECT_FALSE(shown(*screen->cancelButton()));
    EXPECT_EQ(screen->actionButton()->text(), L"Sweet!");
    EXPECT_TRUE(screen->actionButton()->isEnabled());
    EXPECT_TRUE(shown(*screen->actionButton()));

    // "Sweet!" dismisses the message; the next install captions the button again.
    screen->runMainAction();
    // With a message showing in Idle, the main action just hides the bar; no mode other than Idle
    // is entered.
    EXPECT_EQ(mode, InstallerMode::Idle);
    EXPECT_FALSE(shown(*screen->buttonBar()));
    setMode(InstallerMode::SelectInstall);
    EXPECT_EQ(screen->actionButton()->text(), L"Install");
}

TEST_F(MainScreenTest, WorkingWithNothingPendingEndsAfterItsModeEvent) {
    followRequests = true;
    screen = makeScreen();
    std::vector<InstallerMode> seen;
    // Records each mode event, including one sent from inside another. If the screen ended the run
    // while handling Working, Idle would already be in the list at the first check.
    modeChanged.connect(token_, [&seen](InstallerMode m) { seen.push_back(m); });
    mode = InstallerMode::Working;
    modeChanged.emit(mode);
    EXPECT_EQ(seen, std::vector<InstallerMode>{InstallerMode::Working}) << "no switch inside the event";
    ASSERT_TRUE(screen->tickPending());
    screen->runTick();
    EXPECT_EQ(seen, (std::vector<InstallerMode>{InstallerMode::Working, InstallerMode::Idle}));
    EXPECT_EQ(barText(), L"Done!");
}

TEST_F(MainScreenTest, ARunEndingUnderAnErrorDialogShowsNoMessage) {
    followRequests = true;
    errorDialog = true;
    screen = makeScreen();
    setMode(InstallerMode::Working);
    // The run ends at the tick and not in the mode event, so the dialog flag is consulted with the
    // run already over. The mode still returns to Idle; just the message is left out.
    ASSERT_TRUE(screen->tickPending()) << "the run ends at its tick";
    screen->runTick();
    EXPECT_EQ(mode, InstallerMode::Idle);
    EXPECT_FALSE(shown(*screen->buttonBar()));
    EXPECT_NE(barText(), L"Done!");
    // The message is only for the idle list.
    mode = InstallerMode::SelectInstall;
    screen->showFinished(L"Done!");
    EXPECT_NE(barText(), L"Done!");
}

// Without an engine the newest stable release (3.0.0) is taken, which holds none of the two chosen:
// nothing of them is submitted, and the run closes with their names, also under an error dialog.
TEST_F(MainScreenTest, ChosenProductsTheReleaseLacksAreNamedAndTheRunDoesNotEndDone) {
    for (const bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "under an error dialog" : "without a dialog");
        PendingListExecutor executor;
        ContextScope scope;
        scope.add<TaskExecutor>(&executor);
        followRequests = true;
        errorDialog = dialog;
        // The fixture lives through both passes, so the calls of the first would otherwise be
        // counted in the second.
        engineCalls.clear();
        screen = makeScreen();
        setMode(InstallerMode::SelectInstall);
        screen->clearSelection();
        screen->onTileToggled(*tileOf(L"delay"));
        screen->onTileToggled(*tileOf(L"old"));
        EXPECT_EQ(barText(), L"2 plugins selected for installation.");

        screen->runMainAction();
        // The release is passed as one number: 3.0.0 arrives as 3 * 65536 = 196608. The engine is
        // installed even though neither chosen product comes with that release.
        EXPECT_EQ(engineCalls, std::vector<std::wstring>{L"install 196608"});
        EXPECT_TRUE(executor.pending.empty());
        ASSERT_TRUE(screen->tickPending());
        screen->runTick();
        EXPECT_EQ(mode, InstallerMode::Idle);
        // Unlike "Done!", this text is shown with an error dialog open as well, and its button
        // reads "Ok" where a finished run has "Sweet!".
        EXPECT_EQ(barText(), L"Not installed, version 3.0.0 does not include: Delay, Old.");
        EXPECT_TRUE(shown(*screen->buttonBar()));
        EXPECT_EQ(screen->actionButton()->text(), L"Ok");
        EXPECT_TRUE(shown(*screen->actionButton()));
    }
}

TEST_F(MainScreenTest, TheActionSubmitsTheSelectionClearsItAndAsksForWork) {
    setInstalled({{L"core", "2.0.0"}});
    test::RecordingTaskExecutor executor;
    ContextScope scope;
    scope.add<TaskExecutor>(&executor);
    screen = makeScreen();
    setMode(InstallerMode::SelectInstall);
    screen->clearSelection();
    screen->onTileToggled(*tileOf(L"delay"));
    screen->runMainAction();
    // At the installed engine's release, which stays.
    EXPECT_TRUE(engineCalls.empty());
    ASSERT_EQ(executor.pendingTasks().size(), 1u);
    EXPECT_EQ(executor.pendingTasks()[0]->statusText(), L"Installing Delay...");
    // The request for Working is recorded but not followed, so the selection was cleared by
    // runMainAction and not by a mode switch.
    EXPECT_TRUE(screen->selection().empty());
    EXPECT_FALSE(tileOf(L"delay")->selected());
    EXPECT_EQ(requested, std::vector<InstallerMode>{InstallerMode::Working});

    // Emptied so that the next check sees the second action's request alone. In Idle the action
    // submits nothing, and the task count stays at 1.
    requested.clear();
    mode = InstallerMode::Idle;
    screen->runMainAction();
    EXPECT_EQ(executor.pendingTasks().size(), 1u);
    EXPECT_EQ(requested, std::vector<InstallerMode>{InstallerMode::Idle});

    // Uninstalling the last product takes the engine through the controller after it.
    setInstalled({{L"core", "2.0.0"}, {L"old", "1.0.0"}});
    // Set directly, without an event, so the selection is not touched by setMode and consists of
    // the one tile toggled next.
    mode = InstallerMode::SelectUninstall;
    screen->onTileToggled(*tileOf(L"old"));
    screen->runMainAction();
    EXPECT_EQ(engineCalls, std::vector<std::wstring>{L"uninstall"});
    // The earlier install of "delay" plus the removal of "old" make two. The engine's removal is
    // not a task here; it went through the uninstallCore callback.
    EXPECT_EQ(executor.pendingTasks().size(), 2u);
}

TEST_F(MainScreenTest, AnInstallWithoutAReleaseKeepsTheModeAndTheSelection) {
    // The installed engine's release has left the catalogue.
    setInstalled({{L"core", "9.0.0"}});
    test::RecordingTaskExecutor executor;
    ContextScope scope;
    scope.add<TaskExecutor>(&executor);
    screen = makeScreen();
    setMode(InstallerMode::SelectInstall);
    screen->clearSelection();
    screen->onTileToggled(*tileOf(L"synth"));
    screen->runMainAction();
    EXPECT_TRUE(executor.pendingTasks().empty());
    EXPECT_TRUE(engineCalls.empty());
    // No release to install from means no request for Working: the error is reported once, and the
    // selection and the enabled button stay as they were.
    EXPECT_TRUE(requested.empty());
    EXPECT_EQ(screen->selectionCount(), 1u);
    EXPECT_EQ(errors_.nonFatal.size(), 1u);
    EXPECT_TRUE(screen->actionButton()->isEnabled());
}

TEST_F(MainScreenTest, TilesBuiltBehindTheStartupShowTheirLookWhenTheListAppears) {
    screen = makeScreen();
    screen->anchorAll(0);
    ui->root()->addChild(screen);
    settle();
    // The catalogue arrives while the start-up mode collapses the list.
    repository_.changed.emit(repository_);
    // Time passes while the list is still collapsed, so whatever the new tiles do during these
    // steps happens out of sight, before the switch to Idle.
    for (int i = 0; i < 6; ++i)
        step(50);
    setMode(InstallerMode::Idle);
    for (int i = 0; i < 6; ++i)
        step(50);
    const auto tile = tileOf(L"synth");
    // Level 0 is the Idle look of an unselected product that is not installed. The tile has to
    // reach it although it was built while the screen was hidden.
    EXPECT_EQ(tile->colorLevel(), 0.0f);
    EXPECT_EQ(tile->freeBadge()->opacity(), 1.0f);
    EXPECT_TRUE(tile->contentRow()->hasLayerPaint()) << "a product not installed is drawn grey";
    ASSERT_TRUE(renderTo("main_screen_idle.png"));
}

}  // namespace
}  // namespace qm

// The window on a hard catalogue (HardCatalogue): at the default and at the smallest window every
// product's tile can be scrolled to with the wheel, lies whole inside its group and the list, and is
// chosen by a click on it; four products are installed; the update screen shows the long notes and,
// for a release without the installed products, the warning that names them, with Cancel and
// Update inside the window at both sizes; an error naming a path of 2,000 characters keeps its dialog
// and "Ok" inside the smallest and the default window, and "Ok" closes it. Last, an install of
// everything else, in which 250 products fail, closes with a line that leaves its button and the
// list's columns in place at both sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "frontend/plug_container_wrapper.h"
#include "frontend/update_screen.h"
#include "frontend/version_item.h"
#include "sdk/src/common/util/error.h"
#include "tests/frontend/journeys/hard_catalogue.h"
#include "tests/frontend/journeys/product_list_journey.h"
#include "tests/support/log_capture.h"
#include "ui/core/ui_window.h"
#include "ui/widgets/fade_container.h"
#include "ui/widgets/grid_container.h"
#include "ui/widgets/label_markup.h"
#include "ui/widgets/popup_host.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/warning_container.h"

namespace qm {
namespace {

using test::HardCatalogue;

constexpr int kWheelUp = 4;
constexpr int kWheelDown = 5;
// The wheel turns in the list's right margin, right of every group and left of the scroll bar: the
// pointer rests on no tile.
constexpr int kWheelInset = 30;

// Main thread: the list has stopped moving and everything is drawn.
float listOffset() {
    return test::productList().scroller()->content()->margin().top;
}

bool listAtRest() {
    return test::uiSettled() && !test::productList().scroller()->tickPending();
}

boost::shared_ptr<UpdateScreen> updateScreen() {
    SuperSoaker* controller = test::runningController();
    return controller ? boost::dynamic_pointer_cast<UpdateScreen>(controller->screen(InstallerMode::Update))
                      : nullptr;
}

// Main thread: the tiles of the hard products, group by group, each group's column by column.
std::vector<boost::shared_ptr<PluginItem>> tilesOnShow() {
    std::vector<boost::shared_ptr<PluginItem>> tiles;
    MainScreen& list = test::productList();
    const auto& extras = HardCatalogue::extras();
    for (const auto& grid : {list.premiumGrid(), list.groundkitGrid(), list.bankGrid()}) {
        for (const auto& child : grid->children()) {
            auto tile = boost::static_pointer_cast<PluginItem>(child);
            const std::string id = wideToUtf8(tile->plugin()->id());
            if (std::none_of(extras.begin(), extras.end(), [&](const auto& extra) { return extra.id == id; }))
                tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

// Main thread: the tile lies whole inside its group and the window; where it stands along the list
// relative to the part the scroller shows: -1 above, 1 below, 0 whole in view.
struct TilePlace {
    bool insideGroup = false;
    int along = 0;
};

TilePlace placeOf(const PluginItem& tile) {
    const gfx::Rect at = tile.windowRect();
    // The grid's parent is the group, which clips its tiles.
    const gfx::Rect group = tile.parent()->parent()->windowRect();
    const gfx::Rect view = test::productList().scroller()->windowRect();
    TilePlace place;
    place.insideGroup = at.left >= group.left && at.right <= group.right && at.width() > 0 &&
                        at.right <= test::runningController()->ui()->root()->size().width;
    place.along = at.top < view.top ? -1 : at.bottom > view.bottom ? 1 : 0;
    return place;
}

// Driver thread: turns the wheel over the list until the tile is whole in view; throws when it
// never comes.
void scrollTo(test::JourneyDriver& driver, const boost::shared_ptr<PluginItem>& tile) {
    const gfx::IRect list = test::pointAt(driver, [] { return test::productList().scroller(); });
    driver.input().moveTo(list.right - kWheelInset, (list.top + list.bottom) / 2);
    for (int turn = 0; turn < 100; ++turn) {
        ASSERT_TRUE(driver.waitFor(listAtRest));
        const int along = driver.onMainThread([&] { return placeOf(*tile).along; });
        if (along == 0)
            return;
        // The next look waits for this turn to reach the list: a busy window that has not read it yet
        // would otherwise be turned again, overshoot and swing about the tile.
        const float before = driver.onMainThread(listOffset);
        driver.input().click(along > 0 ? kWheelDown : kWheelUp);
        driver.waitFor([&] { return listOffset() != before; }, std::chrono::seconds(5));
    }
    FAIL() << "the wheel never brought "
           << wideToUtf8(driver.onMainThread([&] { return tile->plugin()->id(); })) << " into view";
}

// Driver thread: in install mode with nothing chosen, scrolls to each tile, sees it whole in its
// group and clicks it; each click chooses one more. A picture whenever the list has moved.
void chooseEveryTile(test::JourneyDriver& driver, const std::string& step) {
    const auto tiles = driver.onMainThread(tilesOnShow);
    ASSERT_EQ(tiles.size(), HardCatalogue::products().size());
    float lastOffset = 0;
    int pictures = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const auto& tile = tiles[i];
        const std::string id = wideToUtf8(driver.onMainThread([&] { return tile->plugin()->id(); }));
        SCOPED_TRACE(id);
        scrollTo(driver, tile);
        ASSERT_TRUE(driver.onMainThread([&] { return placeOf(*tile).insideGroup; }))
            << "cut at its group's edge";
        const float offset =
            driver.onMainThread([] { return test::productList().scroller()->content()->margin().top; });
        if (i == 0 || offset != lastOffset) {
            driver.screenshot(step + "-" + std::to_string(++pictures));
            lastOffset = offset;
        }
        test::clickOn(driver, [&] { return tile; });
        ASSERT_TRUE(driver.waitFor([&] { return tile->selected(); })) << "the click chose the product";
        ASSERT_TRUE(driver.waitFor([&] {
            return test::barText() == std::to_wstring(i + 1) + L" plugins selected for installation.";
        }));
    }
    ASSERT_TRUE(driver.waitFor(test::uiAtRest));
    driver.screenshot(step + "-all-chosen");
}

// Driver thread: turns the wheel back to the top of the list and clicks "none" at the end of the
// links label.
void chooseNone(test::JourneyDriver& driver) {
    const gfx::IRect list = test::pointAt(driver, [] { return test::productList().scroller(); });
    driver.input().moveTo(list.right - kWheelInset, (list.top + list.bottom) / 2);
    ASSERT_TRUE(test::waitUntil([&] {
        driver.input().click(kWheelUp);
        return driver.waitFor(listAtRest) && driver.onMainThread([] {
            return test::productList().scroller()->content()->margin().top >= 0;
        });
    }));
    const gfx::IRect links = test::pointAt(driver, [] { return test::productList().linksLabel(); });
    driver.input().moveTo(links.right - 4, (links.top + links.bottom) / 2);
    driver.input().click(1);
    ASSERT_TRUE(driver.waitFor([] { return test::barText() == L"Select plugins to install."; }));
}

// Main thread: every button of the update screen's bar lies whole inside the window.
bool updateButtonsInWindow() {
    const auto screen = updateScreen();
    const gfx::Size window = test::runningController()->ui()->root()->size();
    int shown = 0;
    for (const auto& button : screen->buttonBar->children()) {
        if (!button->takesSpace() || !boost::dynamic_pointer_cast<TextButton>(button))
            continue;
        const gfx::Rect at = button->windowRect();
        if (at.top < 0 || at.bottom > window.height || at.right > window.width || at.height() <= 0)
            return false;
        ++shown;
    }
    return shown == 2;
}

void setWindowSize(test::JourneyDriver& driver, float width, float height) {
    driver.onMainThread([=] { test::runningController()->ui()->root()->setFixedSize(width, height); });
    ASSERT_TRUE(driver.waitFor(
        [=] { return test::runningController()->ui()->root()->size().width == width && test::uiAtRest(); }));
}

// Main thread: how the list lays its groups out: per group its columns, tiles and grid width.
struct ListShape {
    std::vector<int> columns;
    std::vector<std::size_t> tiles;
    std::vector<float> widths;
    bool operator==(const ListShape&) const = default;
};

ListShape listShape() {
    ListShape shape;
    MainScreen& list = test::productList();
    for (const auto& grid : {list.premiumGrid(), list.groundkitGrid(), list.bankGrid()}) {
        shape.columns.push_back(grid->columns());
        shape.tiles.push_back(grid->children().size());
        shape.widths.push_back(grid->size().width);
    }
    return shape;
}

// Main thread: the list is no wider than its view and every group lies inside the window's width.
bool groupsInWindow() {
    MainScreen& list = test::productList();
    const float window = test::runningController()->ui()->root()->size().width;
    if (list.scroller()->content()->size().width > list.scroller()->size().width)
        return false;
    for (const auto& grid : {list.premiumGrid(), list.groundkitGrid(), list.bankGrid()}) {
        if (grid->parent()->windowRect().right > window)
            return false;
    }
    return true;
}

// Main thread: the closing line keeps to two lines and its button lies whole inside the window.
bool closingLineInWindow() {
    const gfx::Size window = test::runningController()->ui()->root()->size();
    const auto& button = *test::productList().actionButton();
    const gfx::Rect at = button.windowRect();
    return test::productList().buttonBar()->statusLabel()->lineCount() <= 2 &&
           button.visibility() == UIComponent::kVisible && at.left >= 0 && at.top >= 0 &&
           at.right <= window.width && at.bottom <= window.height && at.width() > 0 && at.height() > 0;
}

// Driver thread: the window at the size with every change drawn (the many dimmed tiles may still be
// fading).
void resizeSettled(test::JourneyDriver& driver, float width, float height) {
    driver.onMainThread([=] { test::runningController()->ui()->root()->setFixedSize(width, height); });
    ASSERT_TRUE(driver.waitFor([=] {
        const gfx::Size size = test::runningController()->ui()->root()->size();
        return size.width == width && size.height == height && test::uiSettled();
    }));
}

// Driver thread: every product not yet installed is chosen and installed, and the 250 whose packages
// are missing fail. At the largest and at the smallest window the closing line names the first of
// them in two lines and counts the others, its button stays inside the window and is clicked there,
// and the list keeps its groups and columns before, under and after the message. The log names
// every one of them.
void failManyAndKeepTheList(test::JourneyDriver& driver) {
    struct Size {
        float width;
        float height;
        const char* name;
    };
    const Size sizes[] = {{1920, 1200, "largest"}, {1000, 400, "smallest"}};
    // The largest window fills the screen: its foot, with the bar, must be on it.
    driver.onMainThread([] { test::runningController()->window()->setOrigin({0, 0}); });
    ASSERT_TRUE(driver.waitFor([] {
        const gfx::Point at = test::runningController()->window()->windowPosition();
        return at.x == 0 && at.y == 0;
    })) << "the window moved to the screen's corner";
    // The run starts at the largest size, where the error dialog it brings fits the window.
    std::vector<ListShape> before(std::size(sizes));
    for (std::size_t i = std::size(sizes); i-- > 0;) {
        ASSERT_NO_FATAL_FAILURE(resizeSettled(driver, sizes[i].width, sizes[i].height));
        before[i] = driver.onMainThread(listShape);
        EXPECT_TRUE(driver.onMainThread(groupsInWindow)) << sizes[i].name;
    }
    test::LogCapture log;
    test::clickOn(driver, [] { return test::topBar().modeButton(InstallerMode::SelectInstall); });
    ASSERT_TRUE(driver.waitFor([] {
        return test::runningController()->mode() == InstallerMode::SelectInstall &&
               test::productList().selectionCount() == HardCatalogue::kFailingCount;
    })) << "entering install mode chooses every product not installed";
    test::clickOn(driver, [] { return test::productList().actionButton(); });
    ASSERT_TRUE(driver.waitFor(
        [] {
            return test::runningController()->mode() == InstallerMode::Idle &&
                   test::barText().rfind(L"Could not install: ", 0) == 0;
        },
        std::chrono::minutes(3)));
    // The failure's dialog first: the closing line waits under it.
    ASSERT_TRUE(driver.waitFor([] { return !test::dialogHosts().empty() && test::uiSettled(); }));
    driver.screenshot("many-failed-dialog");
    // The dialog names the first product that failed, a long name among them: its "Ok" stays inside
    // the window all the same.
    driver.onMainThread([] {
        const auto ok = test::findText(test::dialogHosts().back(), L"Ok");
        ASSERT_TRUE(ok);
        EXPECT_LE(ok->windowRect().right, test::runningController()->ui()->root()->size().width);
    });
    test::clickOn(driver, [] {
        const auto open = test::dialogHosts();
        return open.empty() ? nullptr : test::findText(open.back(), L"Ok");
    });
    ASSERT_TRUE(driver.waitFor([] { return test::dialogHosts().empty(); }));

    // Every failed product by name in the log, which the bar's two lines cannot hold.
    std::vector<test::HardProduct> failed(HardCatalogue::products().begin() + HardCatalogue::kInstalledCount,
                                          HardCatalogue::products().end());
    failed.insert(failed.end(), HardCatalogue::extras().begin(), HardCatalogue::extras().end());
    ASSERT_EQ(failed.size(), HardCatalogue::kFailingCount);
    const auto lines = log.texts();
    const auto closing = std::find_if(lines.begin(), lines.end(), [](const std::wstring& line) {
        return line.rfind(L"Could not install: ", 0) == 0;
    });
    ASSERT_NE(closing, lines.end()) << "the closing line is logged";
    for (const test::HardProduct& product : failed) {
        // A name with a line feed is split by the log into lines of its own.
        if (product.name.find('\n') == std::string::npos) {
            EXPECT_NE(closing->find(utf8ToWide(product.name)), std::wstring::npos) << product.id;
        }
    }

    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const Size& size = sizes[i];
        SCOPED_TRACE(size.name);
        ASSERT_NO_FATAL_FAILURE(resizeSettled(driver, size.width, size.height));
        driver.onMainThread([&] {
            const std::wstring text = test::barText();
            EXPECT_TRUE(text.ends_with(L" more.")) << "the names the lines cannot hold are counted";
            EXPECT_TRUE(closingLineInWindow());
            EXPECT_TRUE(listShape() == before[i]) << "the list keeps its columns under the message";
            EXPECT_TRUE(groupsInWindow());
        });
        driver.screenshot("many-failed-" + std::string(size.name));
    }

    // Dismissed at the smallest size: the bar goes, the list stays as it was, and the last group
    // can still be scrolled to.
    test::clickOn(driver, [] { return test::productList().actionButton(); });
    ASSERT_TRUE(driver.waitFor([] {
        return test::productList().buttonBar()->visibility() == UIComponent::kCollapsed && test::uiSettled();
    })) << "the button took the click";
    driver.onMainThread([&] {
        EXPECT_TRUE(listShape() == before[1]) << "the list keeps its columns after the message";
        EXPECT_TRUE(groupsInWindow());
    });
    const auto lastBank = driver.onMainThread([] {
        return boost::static_pointer_cast<PluginItem>(test::productList().bankGrid()->children().back());
    });
    ASSERT_NO_FATAL_FAILURE(scrollTo(driver, lastBank));
    EXPECT_TRUE(driver.onMainThread([&] { return placeOf(*lastBank).insideGroup; }));
    driver.screenshot("many-failed-dismissed");
    ASSERT_NO_FATAL_FAILURE(resizeSettled(driver, sizes[0].width, sizes[0].height));
    EXPECT_TRUE(driver.onMainThread(listShape) == before[0]);
}

// Main thread: the dialog over the window, or null.
UIComponent::Ptr errorDialogOnShow() {
    const auto hosts = test::dialogHosts();
    return hosts.empty() ? nullptr : hosts.front()->content();
}

// Main thread: the component lies whole inside the window.
bool insideWindow(const UIComponent& component) {
    const gfx::Rect at = component.windowRect();
    const gfx::Size window = test::runningController()->ui()->root()->size();
    return !at.isEmpty() && at.left >= 0 && at.top >= 0 && at.right <= window.width &&
           at.bottom <= window.height;
}

// Driver thread: at the smallest and the default window (a larger one would reach past the screen
// from where the window stands), an error whose message and details name a
// path of 2,000 characters: the dialog and its "Ok" lie inside the window, and a click on "Ok" closes
// it. Back at the default size afterwards.
void longPathErrorAtBothSizes(test::JourneyDriver& driver) {
    std::wstring path;
    while (path.size() < 2000)
        path += L"/Library/Audio/Plug-Ins/VST3/" + std::wstring(120, L'x') + L".vst3";
    path.resize(2000);
    const struct {
        float width;
        float height;
        const char* name;
    } sizes[] = {{1000, 400, "smallest"}, {1425, 675, "default"}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.name);
        ASSERT_NO_FATAL_FAILURE(setWindowSize(driver, size.width, size.height));
        driver.onMainThread([&] {
            test::runningController()->nonFatalError(
                Error(L"Could not open the file " + path, {{L"Path", path}}));
        });
        ASSERT_TRUE(test::waitForText(driver, L"Something went wrong."));
        ASSERT_TRUE(test::waitUntilDrawn(driver, L"Something went wrong."));
        ASSERT_TRUE(driver.waitFor(test::uiAtRest));
        driver.onMainThread([] {
            const auto dialog = errorDialogOnShow();
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(insideWindow(*dialog));
            EXPECT_TRUE(insideWindow(*test::findText(dialog, L"Ok")));
        });
        driver.screenshot(std::string("long-path-error-") + size.name);

        test::clickOn(driver, [] { return test::findText(errorDialogOnShow(), L"Ok"); });
        ASSERT_TRUE(driver.waitFor([] { return !test::runningController()->hasErrorDialog(); }))
            << "Ok closed the dialog";
        ASSERT_TRUE(driver.waitFor([] { return !errorDialogOnShow() && test::uiAtRest(); }));
    }
    ASSERT_NO_FATAL_FAILURE(setWindowSize(driver, 1425, 675));
}

TEST(HardCatalogueJourney, EveryProductInViewInstallsAndTheUpdateWarningsLeaveTheButtons) {
    test::Journey journey("hard-catalogue");
    journey.sandbox().writeConfiguration(test::kAuAndVst3);
    HardCatalogue::serve(journey.server());

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(driver.waitFor([] {
                SuperSoaker* controller = test::runningController();
                return controller && controller->mode() == InstallerMode::Idle &&
                       test::productList().tiles().size() ==
                           HardCatalogue::products().size() + HardCatalogue::extras().size() + 1;
            }));
            ASSERT_TRUE(driver.waitFor(test::uiAtRest));
            driver.screenshot("list");
            ASSERT_NO_FATAL_FAILURE(longPathErrorAtBothSizes(driver));

            test::clickOn(driver, [] { return test::topBar().modeButton(InstallerMode::SelectInstall); });
            ASSERT_TRUE(driver.waitFor(
                [] { return test::runningController()->mode() == InstallerMode::SelectInstall; }));
            ASSERT_NO_FATAL_FAILURE(chooseNone(driver));
            ASSERT_NO_FATAL_FAILURE(chooseEveryTile(driver, "default"));

            ASSERT_NO_FATAL_FAILURE(setWindowSize(driver, 1000, 400));
            ASSERT_NO_FATAL_FAILURE(chooseNone(driver));
            ASSERT_NO_FATAL_FAILURE(chooseEveryTile(driver, "smallest"));
            ASSERT_NO_FATAL_FAILURE(setWindowSize(driver, 1425, 675));

            // Four products, the engine first.
            ASSERT_NO_FATAL_FAILURE(chooseNone(driver));
            for (const test::HardProduct& product : HardCatalogue::installed()) {
                const auto tile = driver.onMainThread([&] { return test::tileOf(utf8ToWide(product.id)); });
                ASSERT_NO_FATAL_FAILURE(scrollTo(driver, tile));
                test::clickOn(driver, [&] { return tile; });
                ASSERT_TRUE(driver.waitFor([&] { return tile->selected(); }));
            }
            test::clickOn(driver, [] { return test::productList().actionButton(); });
            ASSERT_TRUE(driver.waitFor([] { return test::barText() == L"Done!"; }));
            driver.onMainThread([] {
                for (const test::HardProduct& product : HardCatalogue::installed())
                    EXPECT_TRUE(test::tileOf(utf8ToWide(product.id))->plugin()->isInstalled()) << product.id;
            });
            ASSERT_TRUE(driver.waitFor(test::uiAtRest));
            driver.screenshot("installed");
            test::clickOn(driver, [] { return test::productList().actionButton(); });

            // The update screen: the installed release is chosen; 3.6.0 would remove what was
            // installed.
            test::clickText(driver, L"Update");
            ASSERT_TRUE(driver.waitFor([] {
                const auto screen = updateScreen();
                return screen && screen->versionItems.size() == 30 && test::uiAtRest();
            }));
            EXPECT_TRUE(driver.onMainThread(updateButtonsInWindow));
            driver.screenshot("update-screen");
            test::clickOn(driver, [] {
                for (const auto& row : updateScreen()->versionItems) {
                    if (row->release.version == HardCatalogue::kWithoutInstalled)
                        return row;
                }
                return boost::shared_ptr<VersionItem>();
            });
            ASSERT_TRUE(driver.waitFor([] {
                const auto& warning = *updateScreen()->removedPluginsWarning;
                return warning.isExpanded() && warning.fraction() >= 1.0f && test::uiAtRest();
            }));
            driver.onMainThread([] {
                // What the warning shows: every name as written, on its one line.
                const std::wstring text = updateScreen()->removedPluginsWarning->label()->displayText();
                for (const test::HardProduct& product : HardCatalogue::installed()) {
                    const std::wstring name = oneLineText(utf8ToWide(product.name));
                    EXPECT_NE(text.find(name), std::wstring::npos) << product.id;
                }
                EXPECT_TRUE(updateButtonsInWindow());
                EXPECT_TRUE(updateScreen()->updateButton->isEnabled());
            });
            driver.screenshot("removed-products-warning");

            ASSERT_NO_FATAL_FAILURE(setWindowSize(driver, 1000, 400));
            EXPECT_TRUE(driver.onMainThread(updateButtonsInWindow)) << "the warning leaves Cancel and Update";
            driver.screenshot("update-screen-smallest");
            test::clickOn(driver, [] { return test::findText(updateScreen(), L"Cancel"); });
            ASSERT_TRUE(
                driver.waitFor([] { return test::runningController()->mode() == InstallerMode::Idle; }));
            ASSERT_TRUE(driver.waitFor(test::uiAtRest));
            driver.screenshot("back-to-the-list");
            ASSERT_NO_FATAL_FAILURE(failManyAndKeepTheList(driver));
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace qm

/*
 * Checks the process-wide application menu and how a key press finds its item. A shortcut is
 * looked up in the window's menu first, if there is one, and then in the menu set with
 * setApplicationMenu. The built-in Quit item ends the running event loop.
 */
#include "ui/core/application_menu.h"

#include <chrono>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/main_loop.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

class ApplicationMenuTest : public testing::Test {
  protected:
    // The menu is shared by the whole process, so it is removed even after a failed assertion,
    // before another test can see it.
    void TearDown() override { setApplicationMenu(nullptr); }
};

TEST_F(ApplicationMenuTest, QuitItemIsNamedAfterTheProcessAndTakesCtrlQ) {
    auto menu = makeApplicationMenu(L"Quillmarsh Installer");
    ASSERT_EQ(menu->items.size(), 1u);
    ASSERT_EQ(menu->items[0]->items.size(), 1u);
    auto const& quit = menu->items[0]->items[0];
    EXPECT_EQ(quit->title, L"Quit Quillmarsh Installer");
    EXPECT_EQ(findMenuShortcut(*menu, KeyModifiers(KeyModifiers::kCommand), 'Q'), quit);
}

TEST_F(ApplicationMenuTest, UnhandledCtrlQStopsTheRunningLoop) {
    setApplicationMenu(makeApplicationMenu(L"installer"));
    bool activated = false;
    bool laterPassRan = false;
    // The shortcut is activated from a posted call so that the loop is already running when Quit
    // stops it. The inner call is queued for a later pass.
    mainLoop().post([&] {
        activated = activateMenuShortcut(nullptr, KeyModifiers(KeyModifiers::kCommand), 'Q');
        mainLoop().post([&] { laterPassRan = true; });
    });
    // A stopped loop never reaches the pass that would run the later call.
    EXPECT_FALSE(runEventLoopUntil([&] { return laterPassRan; }, 30s));
    EXPECT_TRUE(activated);
    EXPECT_FALSE(isEventLoopRunning());
    // Stopping the loop does not discard queued calls: the one left behind runs as soon as events
    // are handled again.
    runPendingEvents();
    EXPECT_TRUE(laterPassRan);
}

TEST_F(ApplicationMenuTest, WindowMenuComesBeforeTheApplicationMenu) {
    auto appQuit = boost::make_shared<MenuItem>();
    appQuit->shortcut.push_back(shortcuts::Quit);
    auto appCopy = boost::make_shared<MenuItem>();
    appCopy->shortcut.push_back(shortcuts::Copy);
    auto app = boost::make_shared<MenuItem>();
    app->items = {appQuit, appCopy};
    setApplicationMenu(app);
    auto windowQuit = boost::make_shared<MenuItem>();
    windowQuit->shortcut.push_back(shortcuts::Quit);
    MenuItem window;
    window.items = {windowQuit};

    int appQuits = 0, appCopies = 0, windowQuits = 0;
    appQuit->activated.connect(appQuit, [&] { ++appQuits; });
    appCopy->activated.connect(appCopy, [&] { ++appCopies; });
    windowQuit->activated.connect(windowQuit, [&] { ++windowQuits; });

    // Both menus hold Quit and only the window's item fires. Copy is missing from the window's
    // menu, so the next line reaches the application's item.
    EXPECT_TRUE(activateMenuShortcut(&window, shortcuts::Quit.modifiers(), 'Q'));
    EXPECT_TRUE(activateMenuShortcut(&window, shortcuts::Copy.modifiers(), 'C'));
    // The modifiers match Copy but no item in either menu takes V, so nothing is activated and the
    // result is false.
    EXPECT_FALSE(activateMenuShortcut(&window, shortcuts::Copy.modifiers(), 'V'));
    EXPECT_EQ(windowQuits, 1);
    EXPECT_EQ(appQuits, 0);
    EXPECT_EQ(appCopies, 1);
    setApplicationMenu(nullptr);
    EXPECT_FALSE(activateMenuShortcut(nullptr, shortcuts::Copy.modifiers(), 'C'));
}

}  // namespace
}  // namespace qm

// Where a resizable window with a design size and a minimum opens on a real X server, whatever the
// desktop reports as its usable area, and where it goes once a window manager frames it.
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include "platform/linux/window/ui_window_sdl.h"
#include "sdk/src/common/util/event_loop.h"
#include "tests/support/placement_record.h"
#include "tests/support/x_window_facts.h"
#include "tests/support/x_window_manager.h"
#include "tests/support/x_work_area.h"
#include "tests/support/xtest_input.h"
#include "tests/support/xvfb_display.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"

namespace qm::test {

static void PrintTo(XWindowFacts const& f, std::ostream* out) {
    *out << "{" << f.x << ", " << f.y << ", " << f.width << " x " << f.height << "}";
}

static bool operator==(XWindowFacts const& a, XWindowFacts const& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace qm::test

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::XFramingWindowManager;
using test::XWindowFacts;

// A title bar of 22 and borders of 4: the frames of the window managers below are 1008 x 701 around
// a window of 1000 x 675.
constexpr XFramingWindowManager::Extents kFrame{4, 4, 22, 4};

class WindowPlacementXvfb : public ::testing::Test {
  protected:
    void start(int width, int height) {
        xvfb_.emplace(width, height);
        setenv("DISPLAY", xvfb_->name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }

    // The installer's kind of window: 1425 x 675, at least 1000 x 400, centred, as it is first shown.
    // Each window has a title of its own, so that no window left over from before is taken for it.
    boost::shared_ptr<UIWindowSdl> open(std::string const& title) {
        ui_ = boost::make_shared<UI>();
        ui_->root()->setFixedSize(1425, 675);
        ui_->root()->setMinSize(1000, 400);
        ui_->root()->backgroundColor = 0xff3366cc;
        auto window = makeUIWindowSdl();
        window->create(UIWindow::Normal, UIWindow::Resizable, nullptr, ui_);
        window->setTitle(std::wstring(title.begin(), title.end()));
        window->centerOnScreen();
        window->bringToFront();
        return window;
    }

    // Where the server shows the window once it has settled there.
    std::optional<XWindowFacts> shownAt(std::string const& title, XWindowFacts const& expected) {
        std::optional<XWindowFacts> facts;
        runEventLoopUntil(
            [&] {
                facts = test::findXWindow(xvfb_->name(), title);
                return facts && *facts == expected;
            },
            10s);
        return facts;
    }

    // The pointer moved to (x, y) reaches the window after everything the server sent it before:
    // once the UI has the pointer there, the window has handled those. False when the window is not
    // where it should be, at `at` (where it must already be on the server: a window the program
    // moves meanwhile gets the pointer where it was).
    bool handledUpTo(int x, int y, XWindowFacts const& at) {
        test::XTestInput(xvfb_->name()).moveTo(x, y);
        gfx::Point const there{float(x - at.x), float(y - at.y)};
        return runEventLoopUntil([&] { return ui_->mousePosition() == there; }, 10s);
    }

    // The user leaves the window where the test says, before any window manager runs; true once the
    // window has heard of it.
    bool leftByUser(UIWindowSdl const& window, XWindowFacts const& at, int pointerX, int pointerY) {
        test::moveResizeWindow(xvfb_->name(), xWindowOf(window), at.x, at.y, unsigned(at.width),
                               unsigned(at.height));
        return handledUpTo(pointerX, pointerY, at) &&
               ui_->root()->size() == gfx::Size{float(at.width), float(at.height)};
    }

    static unsigned long xWindowOf(UIWindowSdl const& window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        EXPECT_EQ(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window.nativeHandle()), &info), SDL_TRUE);
        return info.info.x11.window;
    }

    // QM_PLACEMENT_RECORD=1 writes what the placement hears, as rows of its tests.
    test::PlacementRecordingOnRequest recording_;
    std::optional<test::XvfbDisplay> xvfb_;
    boost::shared_ptr<UI> ui_;
};

TEST_F(WindowPlacementXvfb, OpensInsideTheUsableAreaTheDesktopReportsOrTheScreenWhenItReportsNone) {
    start(1366, 768);
    struct Case {
        const char* what;
        long area[4];
        XWindowFacts expected;
    };
    Case const cases[] = {
        {"an empty usable area", {0, 0, 0, 0}, {0, 46, 1366, 675}},
        {"a usable area off the screen", {1366, 0, 1280, 1024}, {0, 46, 1366, 675}},
        {"a usable area partly off the screen", {-200, 0, 1000, 768}, {0, 46, 1000, 675}},
        {"a panel at the top", {0, 100, 1366, 668}, {0, 100, 1366, 668}},
        {"a panel on the left", {200, 0, 1166, 768}, {200, 46, 1166, 675}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        test::setWorkArea(xvfb_->name(), c.area[0], c.area[1], c.area[2], c.area[3]);
        auto window = open(c.what);
        EXPECT_EQ(shownAt(c.what, c.expected), c.expected);
        window->close();
    }
}

TEST_F(WindowPlacementXvfb, OnAScreenBelowTheMinimumTheTopLeftCornerStaysOnIt) {
    start(800, 300);
    auto window = open("below the minimum");
    XWindowFacts const expected{0, 0, 1000, 400};
    EXPECT_EQ(shownAt("below the minimum", expected), expected);
    window->close();
}

TEST_F(WindowPlacementXvfb, AUsableAreaNarrowerThanTheMinimumLeavesTheWindowOnTheScreen) {
    start(1024, 768);
    test::setWorkArea(xvfb_->name(), 60, 0, 964, 768);
    auto window = open("beside a left panel");
    // 1000 wide on 964 beside the panel: over the panel by 36, its right edge on the screen's.
    XWindowFacts const expected{24, 46, 1000, 675};
    EXPECT_EQ(shownAt("beside a left panel", expected), expected);
    window->close();
}

TEST_F(WindowPlacementXvfb, AFrameKnownOnlyOnceShownIsPlacedAgainClearOfThePanel) {
    start(1920, 1200);
    test::setWorkArea(xvfb_->name(), 0, 300, 1920, 900);
    auto window = open("framed");
    // Shown, with the size limits and the keyboard it gets with its first frame.
    ASSERT_TRUE(runEventLoopUntil([&] { return ui_->hasKeyFocus(); }, 30s));
    // Centred in the usable area below the panel.
    XWindowFacts const unframed{247, 412, 1425, 675};
    ASSERT_EQ(shownAt("framed", unframed), unframed);

    test::setFrameExtents(xvfb_->name(), xWindowOf(*window), 10, 10, 30, 10);

    // No window manager puts a frame around it here: a move of the window lands where its frame's
    // top-left corner would be. The frame, 1445 x 715, is centred in the usable area.
    XWindowFacts const framed{237, 392, 1425, 675};
    EXPECT_EQ(shownAt("framed", framed), framed);
    window->close();
}

TEST_F(WindowPlacementXvfb, AWindowPutElsewhereBeforeItsFrameIsKnownStaysWhereItWasPut) {
    start(1920, 1200);
    auto window = open("put");
    window->setOrigin({100, 100});
    test::setFrameExtents(xvfb_->name(), xWindowOf(*window), 10, 10, 30, 10);
    // The keyboard waits for the first frame, and with it the frame's extents.
    ASSERT_TRUE(runEventLoopUntil([&] { return ui_->hasKeyFocus(); }, 30s));
    // Put at 100, 100 before the frame was known, and left there (centred again, it would lie near
    // the middle).
    XWindowFacts const put{100, 100, 1425, 675};
    EXPECT_EQ(shownAt("put", put), put);
    window->close();
}

TEST_F(WindowPlacementXvfb, AFrameKnownAfterTheUserPlacedTheWindowLeavesItWhereTheUserPutIt) {
    start(1920, 1200);
    // A drag that only moves the window, or only resizes it, ends the program's placing as one that
    // does both.
    enum class Drag { Move, Resize, MoveAndResize };
    struct Case {
        const char* what;
        Drag drag;
        XWindowFacts put;
        XWindowFacts expected;
        int pointerX;
        int pointerY;
    };
    Case const cases[] = {
        {"put where the frame fits",
         Drag::MoveAndResize,
         {300, 200, 1100, 500},
         {300, 200, 1100, 500},
         800,
         450},
        // The frame, 1120 x 540, comes back onto the screen; as above, the bare server shows the
        // window where the frame's top-left corner then is.
        {"put in the corner, where the frame would stick out",
         Drag::MoveAndResize,
         {820, 700, 1100, 500},
         {800, 660, 1100, 500},
         1000,
         900},
        {"only moved", Drag::Move, {300, 200, 1425, 675}, {300, 200, 1425, 675}, 700, 400},
        {"only resized", Drag::Resize, {247, 262, 1100, 500}, {247, 262, 1100, 500}, 900, 500},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = open(c.what);
        ASSERT_TRUE(runEventLoopUntil([&] { return ui_->hasKeyFocus(); }, 30s));
        XWindowFacts const centred{247, 262, 1425, 675};
        ASSERT_EQ(shownAt(c.what, centred), centred);

        unsigned long const xWindow = xWindowOf(*window);
        switch (c.drag) {
            case Drag::Move:
                test::moveWindow(xvfb_->name(), xWindow, c.put.x, c.put.y);
                break;
            case Drag::Resize:
                test::resizeWindow(xvfb_->name(), xWindow, c.put.width, c.put.height);
                break;
            case Drag::MoveAndResize:
                test::moveResizeWindow(xvfb_->name(), xWindow, c.put.x, c.put.y, c.put.width, c.put.height);
                break;
        }
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                return window->windowPosition() == gfx::Point{float(c.put.x), float(c.put.y)} &&
                       ui_->root()->size() == gfx::Size{float(c.put.width), float(c.put.height)};
            },
            10s));
        test::setFrameExtents(xvfb_->name(), xWindow, 10, 10, 30, 10);
        EXPECT_EQ(shownAt(c.what, c.expected), c.expected);
        // ... and stays there.
        EXPECT_TRUE(handledUpTo(c.pointerX, c.pointerY, c.expected));
        EXPECT_EQ(test::findXWindow(xvfb_->name(), c.what), c.expected);
        window->close();
    }
}

TEST_F(WindowPlacementXvfb, AWindowManagerAdoptingTheWindowIsNotTheUser) {
    start(1024, 768);
    auto window = open("adopted");
    ASSERT_TRUE(runEventLoopUntil([&] { return ui_->hasKeyFocus(); }, 30s));
    XWindowFacts const fitted{0, 46, 1024, 675};
    ASSERT_EQ(shownAt("adopted", fitted), fitted);

    // The user leaves it flush with the bottom of the screen, before any window manager runs.
    unsigned long const xWindow = xWindowOf(*window);
    test::moveResizeWindow(xvfb_->name(), xWindow, 15, 93, 1000, 675);
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            return window->windowPosition() == gfx::Point{15, 93} &&
                   ui_->root()->size() == gfx::Size{1000, 675};
        },
        10s));
    // A window manager starts: it puts its frame where the window was and shifts the window into it
    // by the frame's extents, and only then tells them.
    test::moveWindow(xvfb_->name(), xWindow, 25, 115);
    test::setFrameExtents(xvfb_->name(), xWindow, 10, 10, 22, 4);

    // The frame, 1020 x 701, comes back onto the screen from where the user left the window, 15, 93
    // (the bare server shows the window at the frame's corner); judged where the adoption shifted
    // it, the window would stay at 25, 115, its bottom 22 below the screen.
    XWindowFacts const kept{4, 67, 1000, 675};
    EXPECT_EQ(shownAt("adopted", kept), kept);
    EXPECT_TRUE(handledUpTo(500, 400, kept));
    EXPECT_EQ(test::findXWindow(xvfb_->name(), "adopted"), kept);
    window->close();
}

TEST_F(WindowPlacementXvfb, TheWindowIsPlacedForItsFrameOnceAndNotAgainWhenTheFrameChanges) {
    start(1920, 1200);
    auto window = open("framed twice");
    ASSERT_TRUE(runEventLoopUntil([&] { return ui_->hasKeyFocus(); }, 30s));
    test::setFrameExtents(xvfb_->name(), xWindowOf(*window), 10, 10, 30, 10);
    // Centred with its frame, 1445 x 715; the bare server shows it at the frame's corner.
    XWindowFacts const framed{237, 242, 1425, 675};
    ASSERT_EQ(shownAt("framed twice", framed), framed);

    // The window manager changes its frame (a new theme, or the window maximised and back).
    test::setFrameExtents(xvfb_->name(), xWindowOf(*window), 4, 4, 24, 4);
    EXPECT_TRUE(handledUpTo(800, 600, framed));
    EXPECT_EQ(test::findXWindow(xvfb_->name(), "framed twice"), framed);
    window->close();
}

TEST_F(WindowPlacementXvfb, AWindowKeptOnScreenBeforeItsFrameIsKnownIsNotCentredAgain) {
    start(1920, 1200);
    auto window = open("kept");
    window->keepOnScreen({0, 0}, false);
    ASSERT_TRUE(runEventLoopUntil([&] { return ui_->hasKeyFocus(); }, 30s));
    XWindowFacts const kept{247, 262, 1425, 675};
    ASSERT_EQ(shownAt("kept", kept), kept);

    test::setFrameExtents(xvfb_->name(), xWindowOf(*window), 10, 10, 30, 10);
    // Its frame fits where it is: centred again, it would move to the frame's corner, 237, 242.
    EXPECT_TRUE(handledUpTo(800, 600, kept));
    EXPECT_EQ(test::findXWindow(xvfb_->name(), "kept"), kept);
    window->close();
}

TEST_F(WindowPlacementXvfb, AWindowManagerStartingLaterKeepsTheFrameOnTheScreenInWhateverOrderItFrames) {
    start(1024, 768);
    struct Case {
        const char* what;
        XFramingWindowManager::Order order;
    };
    Case const cases[] = {
        // Judged when announced, the frame at the window's place would fit; shifted into it, the
        // window would end 16 below the screen with its frame.
        {"announced before the shift", XFramingWindowManager::Order::AnnouncesBeforeShift},
        // Nothing announced: only the frame window tells.
        {"framed silently", XFramingWindowManager::Order::FramesSilently},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = open(c.what);
        ASSERT_TRUE(runEventLoopUntil([&] { return ui_->hasKeyFocus(); }, 30s));
        XWindowFacts const fitted{0, 46, 1024, 675};
        ASSERT_EQ(shownAt(c.what, fitted), fitted);
        // Its bottom 10 above the screen's.
        XWindowFacts const left{15, 83, 1000, 675};
        ASSERT_TRUE(leftByUser(*window, left, 500, 400));

        std::optional<XFramingWindowManager> manager;
        manager.emplace(xvfb_->name(), c.order, kFrame);
        if (c.order == XFramingWindowManager::Order::AnnouncesBeforeShift) {
            ASSERT_TRUE(manager->waitUntilAnnounced());
            // The window has heard of the frame and the extents before the shift.
            ASSERT_TRUE(handledUpTo(501, 401, left));
            manager->release();
        }
        // The frame's bottom on the screen's, its corner where the user left the window across.
        XWindowFacts const kept{19, 89, 1000, 675};
        EXPECT_EQ(shownAt(c.what, kept), kept);
        EXPECT_TRUE(handledUpTo(502, 402, kept));
        EXPECT_EQ(test::findXWindow(xvfb_->name(), c.what), kept);
        manager.reset();
        window->close();
    }
}

TEST_F(WindowPlacementXvfb, AWindowManagerStartedAgainIsJudgedAsTheFirstWas) {
    start(1024, 768);
    auto window = open("started again");
    ASSERT_TRUE(runEventLoopUntil([&] { return ui_->hasKeyFocus(); }, 30s));
    ASSERT_TRUE(leftByUser(*window, {15, 83, 1000, 675}, 500, 400));
    XWindowFacts kept{19, 89, 1000, 675};
    {
        XFramingWindowManager first(xvfb_->name(), XFramingWindowManager::Order::FramesSilently, kFrame);
        ASSERT_EQ(shownAt("started again", kept), kept);
        ASSERT_TRUE(handledUpTo(501, 401, kept));
    }
    // Killed, the first one left the window on the root where it was; the next one frames it there
    // and shifts it down by its title: the frame, at 19, 89, would end 22 below the screen and 3
    // past its right edge.
    XFramingWindowManager second(xvfb_->name(), XFramingWindowManager::Order::FramesSilently, kFrame);
    kept = {20, 89, 1000, 675};
    EXPECT_EQ(shownAt("started again", kept), kept);
    EXPECT_TRUE(handledUpTo(502, 402, kept));
    EXPECT_EQ(test::findXWindow(xvfb_->name(), "started again"), kept);
}

TEST_F(WindowPlacementXvfb, AWindowMovedTwiceByTheUserIsJudgedFromItsLastPlaceWhenAdopted) {
    start(1024, 768);
    enum class Adoption { ShiftedThenToldAndShown, ShiftedShownThenTold, FramedSilently };
    struct Case {
        const char* what;
        Adoption adoption;
        XWindowFacts kept;
    };
    // As a window manager that shifts the window by its frame and tells the frame afterwards, the
    // frame, 1020 x 701, comes back onto the screen from where the user left the window (the bare
    // server shows the window at the frame's corner).
    Case const cases[] = {
        {"shifted, then told and shown", Adoption::ShiftedThenToldAndShown, {4, 67, 1000, 675}},
        // The news of the frame is the last the window hears.
        {"shifted and shown, then told", Adoption::ShiftedShownThenTold, {4, 67, 1000, 675}},
        {"framed silently", Adoption::FramedSilently, {19, 89, 1000, 675}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = open(c.what);
        ASSERT_TRUE(runEventLoopUntil([&] { return ui_->hasKeyFocus(); }, 30s));
        ASSERT_TRUE(leftByUser(*window, {30, 40, 1000, 675}, 500, 400));
        // Flush with the bottom of the screen.
        XWindowFacts const left{15, 93, 1000, 675};
        ASSERT_TRUE(leftByUser(*window, left, 501, 401));

        std::optional<XFramingWindowManager> manager;
        unsigned long const xWindow = xWindowOf(*window);
        switch (c.adoption) {
            case Adoption::ShiftedThenToldAndShown:
                test::moveWindow(xvfb_->name(), xWindow, 25, 115);
                test::setFrameExtents(xvfb_->name(), xWindow, 10, 10, 22, 4);
                break;
            case Adoption::ShiftedShownThenTold:
                test::moveWindow(xvfb_->name(), xWindow, 25, 115);
                ASSERT_TRUE(handledUpTo(505, 405, {25, 115, 1000, 675}));
                test::tellFrameExtents(xvfb_->name(), xWindow, 10, 10, 22, 4);
                break;
            case Adoption::FramedSilently:
                manager.emplace(xvfb_->name(), XFramingWindowManager::Order::FramesSilently, kFrame);
                break;
        }
        EXPECT_EQ(shownAt(c.what, c.kept), c.kept);
        EXPECT_TRUE(handledUpTo(502, 402, c.kept));
        EXPECT_EQ(test::findXWindow(xvfb_->name(), c.what), c.kept);
        manager.reset();
        window->close();
    }
}

TEST_F(WindowPlacementXvfb, AUsersFirstMoveToTheCornerIsTheUsers) {
    start(1920, 1200);
    auto window = open("to the corner");
    ASSERT_TRUE(runEventLoopUntil([&] { return ui_->hasKeyFocus(); }, 30s));
    XWindowFacts const centred{247, 262, 1425, 675};
    ASSERT_EQ(shownAt("to the corner", centred), centred);

    test::moveWindow(xvfb_->name(), xWindowOf(*window), 0, 0);
    XWindowFacts const corner{0, 0, 1425, 675};
    ASSERT_TRUE(handledUpTo(800, 500, corner));
    test::setFrameExtents(xvfb_->name(), xWindowOf(*window), 10, 10, 30, 10);
    // Taken for the program's, the window would be centred again with its frame, at 237, 242; the
    // bare server shows it at its frame's corner.
    EXPECT_TRUE(handledUpTo(801, 501, corner));
    EXPECT_EQ(test::findXWindow(xvfb_->name(), "to the corner"), corner);
    window->close();
}

TEST_F(WindowPlacementXvfb, AFrameBesideANarrowUsableAreaStaysOnTheScreen) {
    start(1024, 768);
    test::setWorkArea(xvfb_->name(), 60, 0, 964, 768);
    // The window manager keeps frames clear of the panel when it shows them: 1008 wide at 60, the
    // frame would reach 44 past the screen's right edge.
    XFramingWindowManager manager(xvfb_->name(), XFramingWindowManager::Order::FramesSilently, kFrame,
                                  {60, 0});
    auto window = open("beside a panel");
    // At least 1000 wide, it goes over the panel, its frame's right edge on the screen's, centred
    // down.
    XWindowFacts const kept{20, 55, 1000, 675};
    EXPECT_EQ(shownAt("beside a panel", kept), kept);
    ASSERT_TRUE(runEventLoopUntil([&] { return ui_->hasKeyFocus(); }, 30s));
    EXPECT_TRUE(handledUpTo(500, 400, kept));
    EXPECT_EQ(test::findXWindow(xvfb_->name(), "beside a panel"), kept);
}

}  // namespace
}  // namespace qm

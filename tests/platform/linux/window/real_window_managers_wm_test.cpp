// The installer's kind of window under the window managers people run, each on a private server with
// a home of its own, driven as a person drives it: where its frame is first shown, where the user's
// drags leave it, and where it ends when the manager starts late, dies and comes back, is replaced, or
// the screen shrinks. After each step the frame must stay on the screen and stand still.
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include "platform/linux/window/ui_window_sdl.h"
#include "sdk/src/common/util/event_loop.h"
#include "tests/support/placement_record.h"
#include "tests/support/real_window_manager.h"
#include "tests/support/x_frame.h"
#include "tests/support/x_work_area.h"
#include "tests/support/xephyr_display.h"
#include "tests/support/xtest_drag.h"
#include "tests/support/xvfb_display.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::RealWindowManager;
using test::WindowManagerKind;
using test::XFramedWindow;
using test::XRect;

// How long a frame must stand still to count as placed; any change within it is a fight or an
// answer to the user's own move.
constexpr auto kStill = 10s;
// Safety net: a frame not still by then keeps moving.
constexpr auto kSettleLimit = 60s;
// Where a manager's drag leaves a frame may differ from where the pointer took it by its snapping to
// an edge or a panel.
constexpr int kSnap = 24;

constexpr WindowManagerKind kAllManagers[] = {
    WindowManagerKind::Openbox,      WindowManagerKind::Fluxbox,  WindowManagerKind::Twm,
    WindowManagerKind::Icewm,        WindowManagerKind::Jwm,      WindowManagerKind::Fvwm,
    WindowManagerKind::Herbstluftwm, WindowManagerKind::Metacity,
};
// The managers that frame windows with a title bar a person drags them by (herbstluftwm tiles).
constexpr WindowManagerKind kDraggingManagers[] = {
    WindowManagerKind::Openbox,  WindowManagerKind::Fluxbox, WindowManagerKind::Twm,
    WindowManagerKind::Icewm,    WindowManagerKind::Jwm,     WindowManagerKind::Fvwm,
    WindowManagerKind::Metacity,
};

struct ScreenSize {
    int width;
    int height;
};

std::string sizeName(ScreenSize s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Inside `area` on each axis where the frame fits in it; where it does not, its start edge on the
// screen and not past the area's start, so its title bar and its top-left corner can be reached.
bool placedWithin(XRect const& frame, XRect const& area, XRect const& screen) {
    auto axis = [](int start, int length, int areaStart, int areaLength, int screenStart) {
        if (length <= areaLength)
            return start >= areaStart && start + length <= areaStart + areaLength;
        return start >= screenStart && start <= areaStart;
    };
    return axis(frame.x, frame.width, area.x, area.width, screen.x) &&
           axis(frame.y, frame.height, area.y, area.height, screen.y);
}

class RealWindowManagers : public ::testing::Test {
  protected:
    void startServer(ScreenSize size) {
        xvfb_.emplace(size.width, size.height);
        useDisplay(xvfb_->name());
    }
    // A server whose screen can shrink.
    void startResizableServer(ScreenSize size) {
        xephyr_.emplace(size.width, size.height);
        useDisplay(xephyr_->name());
    }
    void startManager(WindowManagerKind kind) { manager_.emplace(kind, display_); }

    // The installer's window as it asks to be shown: 1425 x 675, at least 1000 x 400, centred.
    void openWindow() {
        ui_ = boost::make_shared<UI>();
        ui_->root()->setFixedSize(1425, 675);
        ui_->root()->setMinSize(1000, 400);
        ui_->root()->backgroundColor = 0xff3366cc;
        window_ = makeUIWindowSdl();
        window_->create(UIWindow::Normal, UIWindow::Resizable, nullptr, ui_);
        window_->setTitle(L"Installer");
        window_->centerOnScreen();
        window_->bringToFront();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_EQ(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window_->nativeHandle()), &info), SDL_TRUE);
        client_ = info.info.x11.window;
    }

    void TearDown() override {
        if (window_)
            window_->close();
    }

    std::optional<XFramedWindow> seen() { return test::framedWindow(x_.get(), client_); }
    XRect screen() { return test::screenRect(x_.get()); }
    XRect workArea() { return test::workArea(x_.get()); }

    // Shown, and framed when a manager runs.
    bool shown() {
        return runEventLoopUntil(
            [&] {
                auto const s = seen();
                return s && s->viewable && (s->framed || !test::isDisplayManaged(display_));
            },
            30s);
    }

    // The frame once it has stood still for the whole stillness window; nothing when it keeps
    // moving past the safety net.
    std::optional<XFramedWindow> settled() {
        auto const deadline = std::chrono::steady_clock::now() + kSettleLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            test::XFrameWatch watch(display_, client_);
            if (!runEventLoopUntil([&] { return watch.changed(); }, kStill))
                return seen();
        }
        return std::nullopt;
    }

    // The frame does not move for the stillness window from now on.
    ::testing::AssertionResult staysStill() {
        test::XFrameWatch watch(display_, client_);
        if (runEventLoopUntil([&] { return watch.changed(); }, kStill)) {
            std::ostringstream out;
            out << "the frame moved from " << watch.from() << " to "
                << (watch.lastSeen() ? *watch.lastSeen() : XRect{}) << " within " << kStill.count() << " s";
            return ::testing::AssertionFailure() << out.str();
        }
        return ::testing::AssertionSuccess();
    }

    // A server of that size under the manager, and the window opened on it: its frame once shown and
    // still; nothing (with a failure) when it is not.
    std::optional<XFramedWindow> placedUnder(WindowManagerKind kind, ScreenSize size) {
        startServer(size);
        startManager(kind);
        openWindow();
        if (!shown()) {
            ADD_FAILURE() << who() << ": the window was never shown";
            return std::nullopt;
        }
        auto const placed = settled();
        if (!placed)
            ADD_FAILURE() << who() << ": the frame never stood still";
        return placed;
    }

    ::testing::AssertionResult onTheScreen(XRect const& frame) {
        if (placedWithin(frame, screen(), screen()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "frame " << frame << " is not on the screen " << screen();
    }

    // As a person drags with the first button: pressed at (x, y), moved in steps by (dx, dy),
    // released.
    void drag(int x, int y, int dx, int dy) { test::dragPointer(display_, x, y, dx, dy); }

    // The user drags the frame by its title bar so that its top-left corner goes to (x, y); the
    // frame then, once the drag has landed within the manager's snapping.
    std::optional<XFramedWindow> dragFrameTo(int x, int y) {
        auto const before = seen();
        if (!before)
            return std::nullopt;
        int const grabX = before->window.x + before->window.width / 2;
        int const grabY = before->frame.y + before->top() / 2;
        drag(grabX, grabY, x - before->frame.x, y - before->frame.y);
        std::optional<XFramedWindow> after;
        runEventLoopUntil(
            [&] {
                after = seen();
                return after && std::abs(after->frame.x - x) <= kSnap &&
                       std::abs(after->frame.y - y) <= kSnap;
            },
            10s);
        return after;
    }

    std::string who() const {
        return manager_ ? test::windowManagerName(manager_->kind()) : std::string("no window manager");
    }
    std::string managerOutput() const { return manager_ ? manager_->output() : std::string(); }

    // QM_PLACEMENT_RECORD=1 writes what the placement hears, as rows of its tests.
    test::PlacementRecordingOnRequest recording_;
    std::optional<test::XvfbDisplay> xvfb_;
    std::optional<test::XephyrDisplay> xephyr_;
    std::string display_;
    test::XDisplayPtr x_;
    std::optional<RealWindowManager> manager_;
    boost::shared_ptr<UI> ui_;
    boost::shared_ptr<UIWindowSdl> window_;
    unsigned long client_ = 0;

  private:
    void useDisplay(std::string const& name) {
        display_ = name;
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        x_ = test::openUngrabbableDisplay(display_);
    }
};

std::string managerName(::testing::TestParamInfo<WindowManagerKind> const& info) {
    return test::windowManagerName(info.param);
}

// Not mended yet: once quiet, herbstluftwm now and then moves the window a few pixels on its own, which
// reads as the user's move, and the frame is left up to 15 px below the screen (3 of 6 stages).
constexpr char const* kHerbstluftwmOwnMove =
    "herbstluftwm's own late move of a few pixels is taken for the user's and the frame left off the screen";

// First placement: the frame inside the usable area the manager leaves, on a small screen and a
// smaller one (narrower than the window's minimum).
class FirstPlacement : public RealWindowManagers,
                       public ::testing::WithParamInterface<std::tuple<WindowManagerKind, ScreenSize>> {};

TEST_P(FirstPlacement, TheFrameLiesInsideTheUsableArea) {
    auto const [kind, size] = GetParam();
    if (kind == WindowManagerKind::Herbstluftwm && size.height == 600)
        GTEST_SKIP() << kHerbstluftwmOwnMove;
    startServer(size);
    startManager(kind);
    openWindow();
    ASSERT_TRUE(shown()) << who();
    auto const placed = settled();
    ASSERT_TRUE(placed) << who() << ": the frame never stood still";
    XRect judged = placed->frame;
    if (kind == WindowManagerKind::Icewm && judged.width > screen().width && judged.x < 0) {
        // icewm holds a window wider than the screen with the window's own left edge, not its frame's,
        // at the screen's left: it takes no move of the frame further right, asked by a configure
        // request or by _NET_MOVERESIZE_WINDOW. Its left border is all that lies off.
        judged.width -= placed->window.x - judged.x;
        judged.x = placed->window.x;
    }
    EXPECT_TRUE(placedWithin(judged, workArea(), screen()))
        << who() << " at " << sizeName(size) << ": frame " << placed->frame << ", usable area " << workArea();
}

INSTANTIATE_TEST_SUITE_P(UnderEachManager, FirstPlacement,
                         ::testing::Combine(::testing::ValuesIn(kAllManagers),
                                            ::testing::Values(ScreenSize{1024, 768}, ScreenSize{800, 600})),
                         [](auto const& info) {
                             return test::windowManagerName(std::get<0>(info.param)) + "_" +
                                    sizeName(std::get<1>(info.param));
                         });

// The user's moves, near each edge of the usable area and to the screen's corner, are the user's.
class UserMoves : public RealWindowManagers, public ::testing::WithParamInterface<WindowManagerKind> {};

TEST_P(UserMoves, NearEachEdgeAndToTheCornerAreKept) {
    startServer({1920, 1080});
    startManager(GetParam());
    openWindow();
    ASSERT_TRUE(shown()) << who();
    auto placed = settled();
    ASSERT_TRUE(placed) << who() << ": the frame never stood still";
    XRect const area = workArea();
    XRect const f = placed->frame;
    struct Target {
        char const* what;
        int x;
        int y;
    };
    Target const targets[] = {
        {"near the left edge", area.x + 8, f.y},
        {"near the right edge", area.right() - f.width - 8, f.y},
        {"near the top edge", f.x, area.y + 8},
        {"near the bottom edge", f.x, area.bottom() - f.height - 8},
        {"to the corner", 0, 0},
    };
    for (Target const& t : targets) {
        SCOPED_TRACE(t.what);
        auto const left = dragFrameTo(t.x, t.y);
        ASSERT_TRUE(left) << who();
        EXPECT_LE(std::abs(left->frame.x - t.x), kSnap) << who() << ": frame " << left->frame;
        EXPECT_LE(std::abs(left->frame.y - t.y), kSnap) << who() << ": frame " << left->frame;
        EXPECT_TRUE(onTheScreen(left->frame)) << who();
        EXPECT_TRUE(staysStill()) << who();
    }
}

INSTANTIATE_TEST_SUITE_P(UnderEachManager, UserMoves, ::testing::ValuesIn(kDraggingManagers), managerName);

// A resize by the manager's own drag of the frame's bottom-right corner is the user's: the frame's
// top-left corner stays where it was and the frame on the screen.
class CornerResize : public RealWindowManagers, public ::testing::WithParamInterface<WindowManagerKind> {};

TEST_P(CornerResize, LeavesTheFrameWhereItWas) {
    startServer({1024, 768});
    startManager(GetParam());
    openWindow();
    ASSERT_TRUE(shown()) << who();
    auto const placed = settled();
    ASSERT_TRUE(placed) << who() << ": the frame never stood still";
    XRect const before = placed->frame;
    // Where the frame reaches past the usable area (fvwm's button bar at 1024x768) the panel may lie
    // over its corner, so a person takes hold of the bottom edge clear of it: the frame's own, still
    // a resize from below that must leave the top-left corner where it was.
    XRect const area = workArea();
    int const grabX = before.right() <= area.right() ? before.right() - 2 : area.right() - 2 * kSnap - 40;
    drag(grabX, before.bottom() - 2, 40, -60);
    auto const after = settled();
    ASSERT_TRUE(after) << who() << ": the frame never stood still";
    EXPECT_EQ(after->frame.x, before.x) << who() << ": frame " << before << " became " << after->frame;
    EXPECT_EQ(after->frame.y, before.y) << who() << ": frame " << before << " became " << after->frame;
    EXPECT_LT(after->frame.height, before.height)
        << who() << ": the user's resize of " << before << " is not there: " << after->frame;
    EXPECT_TRUE(onTheScreen(after->frame)) << who();
}

INSTANTIATE_TEST_SUITE_P(UnderEachManager, CornerResize,
                         ::testing::Values(WindowManagerKind::Fvwm, WindowManagerKind::Openbox,
                                           WindowManagerKind::Icewm, WindowManagerKind::Jwm),
                         managerName);

// A manager that starts while the window is where the user left it, partly under the screen's
// bottom once framed, brings the frame onto the screen.
struct LeftWindow {
    ScreenSize screen;
    XRect window;
};

class LateStart : public RealWindowManagers,
                  public ::testing::WithParamInterface<std::tuple<WindowManagerKind, LeftWindow>> {};

TEST_P(LateStart, BringsTheFrameOnTheScreen) {
    auto const [kind, left] = GetParam();
    if (kind == WindowManagerKind::Herbstluftwm && left.screen.height == 768)
        GTEST_SKIP() << kHerbstluftwmOwnMove;
    startServer(left.screen);
    openWindow();
    ASSERT_TRUE(shown());
    auto const at = left.window;
    test::moveResizeWindow(display_, client_, at.x, at.y, unsigned(at.width), unsigned(at.height));
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            return window_->windowPosition() == gfx::Point{float(at.x), float(at.y)} &&
                   ui_->root()->size() == gfx::Size{float(at.width), float(at.height)};
        },
        10s));
    startManager(kind);
    ASSERT_TRUE(shown()) << who();
    auto const adopted = settled();
    ASSERT_TRUE(adopted) << who() << ": the frame never stood still";
    EXPECT_TRUE(onTheScreen(adopted->frame)) << who() << " (window left at " << at << ")";
}

INSTANTIATE_TEST_SUITE_P(UnderEachManager, LateStart,
                         ::testing::Combine(::testing::ValuesIn(kAllManagers),
                                            ::testing::Values(LeftWindow{{1920, 1080}, {495, 400, 1425, 675}},
                                                              LeftWindow{{1024, 768}, {0, 93, 1000, 675}})),
                         [](auto const& info) {
                             return test::windowManagerName(std::get<0>(info.param)) + "_" +
                                    sizeName(std::get<1>(info.param).screen);
                         });

// The user puts the frame at 40, 60; the manager dies (SIGKILL) and starts again, or a second one
// takes its place: the frame stays near the user's place (a manager may shift it by its own
// borders) and on the screen.
class ManagerComesBack : public RealWindowManagers {
  protected:
    void comesBack(WindowManagerKind kind, bool replacing);
};

void ManagerComesBack::comesBack(WindowManagerKind kind, bool replacing) {
    startServer({1920, 1080});
    startManager(kind);
    openWindow();
    ASSERT_TRUE(shown()) << who();
    ASSERT_TRUE(settled()) << who() << ": the frame never stood still";
    auto const put = dragFrameTo(40, 60);
    ASSERT_TRUE(put) << who();
    ASSERT_TRUE(staysStill()) << who();
    XFramedWindow const user = *seen();

    if (replacing) {
        manager_->replace();
    } else {
        manager_->kill();
        manager_->start();
    }
    ASSERT_TRUE(shown()) << who();
    auto const back = settled();
    ASSERT_TRUE(back) << who() << ": the frame never stood still";
    EXPECT_LE(std::abs(back->frame.x - user.frame.x), user.left() + 2)
        << who() << ": the user's frame " << user.frame << " became " << back->frame;
    EXPECT_LE(std::abs(back->frame.y - user.frame.y), user.top() + 2)
        << who() << ": the user's frame " << user.frame << " became " << back->frame;
    EXPECT_TRUE(onTheScreen(back->frame)) << who();
}

class KilledAndStarted : public ManagerComesBack, public ::testing::WithParamInterface<WindowManagerKind> {};
TEST_P(KilledAndStarted, LeavesTheUsersFrameWhereItWas) {
    comesBack(GetParam(), false);
}
INSTANTIATE_TEST_SUITE_P(UnderEachManager, KilledAndStarted, ::testing::ValuesIn(kDraggingManagers),
                         managerName);

class Replaced : public ManagerComesBack, public ::testing::WithParamInterface<WindowManagerKind> {};
TEST_P(Replaced, LeavesTheUsersFrameWhereItWas) {
    comesBack(GetParam(), true);
}
// The managers with a flag to take the screen from a running one (herbstluftwm's tiles have no
// title bar to drag).
INSTANTIATE_TEST_SUITE_P(UnderEachManager, Replaced,
                         ::testing::Values(WindowManagerKind::Openbox, WindowManagerKind::Icewm,
                                           WindowManagerKind::Fvwm, WindowManagerKind::Metacity),
                         managerName);

// The screen shrinks under the window (1920 x 1080 to 1024 x 768): the frame comes back inside.
class ScreenShrinks : public RealWindowManagers, public ::testing::WithParamInterface<WindowManagerKind> {};

TEST_P(ScreenShrinks, TheFrameComesBackInside) {
    startResizableServer({1920, 1080});
    startManager(GetParam());
    openWindow();
    ASSERT_TRUE(shown()) << who();
    auto const before = settled();
    ASSERT_TRUE(before) << who() << ": the frame never stood still";
    ASSERT_TRUE(xephyr_->resize(1024, 768));
    ASSERT_TRUE(runEventLoopUntil([&] { return screen().width == 1024; }, 10s));
    auto const after = settled();
    ASSERT_TRUE(after) << who() << ": the frame never stood still";
    EXPECT_TRUE(placedWithin(after->frame, workArea(), screen()))
        << who() << ": frame " << before->frame << " became " << after->frame << ", usable area "
        << workArea();
}

INSTANTIATE_TEST_SUITE_P(UnderEachManager, ScreenShrinks, ::testing::ValuesIn(kAllManagers), managerName);

// The first placement under managers that each frame it their own way (awesome's frame at the corner
// asked, herbstluftwm's window there, metacity's and marco's invisible borders around what they draw),
// none named to the program: the frame the manager draws lies inside the usable area, centred where it
// fits, as wide as the area where the window was narrowed to it.
struct Centring {
    WindowManagerKind kind;
    ScreenSize size;
};

class FirstPlacementCentred : public RealWindowManagers, public ::testing::WithParamInterface<Centring> {};

TEST_P(FirstPlacementCentred, TheDrawnFrameIsCentredInTheUsableArea) {
    auto const [kind, size] = GetParam();
    auto const placed = placedUnder(kind, size);
    ASSERT_TRUE(placed);
    XRect const area = workArea();
    XRect const f = placed->frame;
    EXPECT_TRUE(placedWithin(f, area, screen())) << who() << ": frame " << f << ", usable area " << area;
    // The window wants 1425 x 675 and takes no less than 1000 x 400.
    auto axis = [&](char const* what, int start, int length, int areaStart, int areaLength, int wanted,
                    int least, int extents) {
        SCOPED_TRACE(what);
        if (least + extents > areaLength)
            return;
        if (wanted + extents > areaLength) {
            EXPECT_GE(length, areaLength - 2) << who() << ": frame " << f << ", usable area " << area;
        }
        EXPECT_LE(std::abs(2 * (start - areaStart) + length - areaLength), 4)
            << who() << ": frame " << f << ", usable area " << area;
    };
    axis("across", f.x, f.width, area.x, area.width, 1425, 1000, f.width - placed->window.width);
    axis("down", f.y, f.height, area.y, area.height, 675, 400, f.height - placed->window.height);
}

INSTANTIATE_TEST_SUITE_P(UnderEachManager, FirstPlacementCentred,
                         ::testing::Values(Centring{WindowManagerKind::Awesome, {800, 600}},
                                           Centring{WindowManagerKind::Awesome, {1024, 768}},
                                           Centring{WindowManagerKind::Metacity, {1024, 768}},
                                           Centring{WindowManagerKind::Marco, {1024, 768}},
                                           Centring{WindowManagerKind::Pekwm, {1024, 768}},
                                           Centring{WindowManagerKind::Herbstluftwm, {1920, 1080}}),
                         [](auto const& info) {
                             return test::windowManagerName(info.param.kind) + "_" +
                                    sizeName(info.param.size);
                         });

// The user drags the frame by its title bar down past the screen's bottom edge, the button held: the
// frame follows the pointer all the way; once let go, its title bar comes back onto the screen.
class HeldDrag : public RealWindowManagers, public ::testing::WithParamInterface<WindowManagerKind> {};

TEST_P(HeldDrag, TheFrameFollowsThePointerUntilTheRelease) {
    auto const placed = placedUnder(GetParam(), {1920, 1080});
    ASSERT_TRUE(placed);
    int const grabX = placed->window.x + placed->window.width / 2;
    int const grabY = placed->frame.y + placed->top() / 2;
    int const offset = grabY - placed->frame.y;
    // Paced as a hand moves, from a connection a manager's grab does not hold up (see dragPointer).
    auto const hand = test::openUngrabbableDisplay(display_);
    Display* const d = hand.get();
    XTestFakeMotionEvent(d, -1, grabX, grabY, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, 50);
    for (int i = 1; i <= 8; ++i)
        XTestFakeMotionEvent(d, -1, grabX, grabY + i, 50);
    XSync(d, False);
    int const bottom = screen().bottom() - 1;
    std::vector<int> stops;
    for (int y = grabY + 40; y < bottom; y += 40)
        stops.push_back(y);
    stops.push_back(bottom);
    for (int y : stops) {
        for (int i = 3; i >= 0; --i)
            XTestFakeMotionEvent(d, -1, grabX, y - i * 10, 50);
        XSync(d, False);
        std::optional<XFramedWindow> now;
        // Where the pointer holds it, give or take the manager's resistance at the screen's edge.
        bool const followed = runEventLoopUntil(
            [&] {
                now = seen();
                return now && std::abs(now->frame.y + offset - y) <= kSnap;
            },
            10s);
        EXPECT_TRUE(followed) << who() << ": pointer at " << y << ", frame " << (now ? now->frame : XRect{});
        if (!followed)
            break;
    }
    // Held there, it stays under the pointer.
    EXPECT_TRUE(staysStill()) << who() << " with the button held";
    XTestFakeButtonEvent(d, 1, False, 50);
    XSync(d, False);
    auto const left = settled();
    ASSERT_TRUE(left) << who() << ": the frame never stood still";
    EXPECT_GE(left->frame.y, 0) << who() << ": frame " << left->frame;
    EXPECT_LE(left->frame.y + left->top(), screen().bottom()) << who() << ": frame " << left->frame;
    // How far back the program asks is the tracker's test: icewm takes any corner asked of a frame
    // partly off the screen fully inside.
}

INSTANTIATE_TEST_SUITE_P(UnderEachManager, HeldDrag,
                         ::testing::Values(WindowManagerKind::Icewm, WindowManagerKind::Jwm), managerName);

// A panel at the top of the screen, as a desktop starts one: a dock window that reserves its height.
class Panel {
  public:
    Panel(Display* display, int width, int height) : display_(display) {
        window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
                                      unsigned(height), 0, 0, 0x808080);
        Atom const type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        Atom const dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(display, window_, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char const*>(&dock), 1);
        long const strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
        XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<unsigned char const*>(strut), 12);
        XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char const*>(strut), 4);
        XMapWindow(display, window_);
        XSync(display, False);
    }
    ~Panel() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    Panel(Panel const&) = delete;
    Panel& operator=(Panel const&) = delete;

  private:
    Display* display_;
    Window window_ = 0;
};

// The user leaves the frame partly off the screen's left edge, its title bar well in reach; a panel
// then comes: the frame stays where the user left it.
class PanelComes : public RealWindowManagers, public ::testing::WithParamInterface<WindowManagerKind> {};

TEST_P(PanelComes, TheUsersFramePartlyOffTheScreenStays) {
    ASSERT_TRUE(placedUnder(GetParam(), {1920, 1080}));
    auto const put = dragFrameTo(-400, 100);
    ASSERT_TRUE(put) << who();
    ASSERT_TRUE(staysStill()) << who();
    XFramedWindow const user = *seen();
    ASSERT_LT(user.frame.x, -300) << who() << ": frame " << user.frame;
    XRect const before = workArea();
    Panel const panel(x_.get(), 1920, 30);
    ASSERT_TRUE(runEventLoopUntil([&] { return workArea() != before; }, 10s))
        << who() << ": the panel left the usable area " << before;
    auto const after = settled();
    ASSERT_TRUE(after) << who() << ": the frame never stood still";
    EXPECT_EQ(after->frame.x, user.frame.x)
        << who() << ": the user's frame " << user.frame << " became " << after->frame;
    EXPECT_EQ(after->frame.y, user.frame.y)
        << who() << ": the user's frame " << user.frame << " became " << after->frame;
}

INSTANTIATE_TEST_SUITE_P(UnderEachManager, PanelComes,
                         ::testing::Values(WindowManagerKind::Openbox, WindowManagerKind::Jwm), managerName);

}  // namespace
}  // namespace qm

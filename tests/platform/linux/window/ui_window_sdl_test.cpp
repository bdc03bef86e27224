// The SDL window host on SDL's dummy video driver, with the main loop on a virtual clock: lifecycle,
// kinds, placement, resizing, frames, input, menus, cursors, dialogs, drops and the exception guard.
#include "platform/linux/window/ui_window_sdl.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/linux/window/sdl_loop_waiter.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/main_loop.h"
#include "sdk/src/common/util/timer.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/log_capture.h"
#include "tests/support/virtual_loop_time.h"
#include "tests/ui/core/component_fixture.h"
#include "ui/core/application_menu.h"
#include "ui/core/key_event.h"
#include "ui/core/menu_item.h"
#include "ui/core/mouse_event.h"
#include "ui/core/os_drag_drop_payload.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/paint.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using qm::testing::Counter;
using qm::testing::make;
using qm::testing::makeUI;

// Asks for a tick in every tick while it runs.
class Ticker : public UIComponent {
  public:
    int ticks = 0;
    bool running = true;
    void tick() override {
        ++ticks;
        // Clearing `running` ends the chain: a tick already asked for still comes, but asks for no
        // other.
        if (running) {
            requestTick();
        }
    }
};

// Counts its paints.
class Painted : public UIComponent {
  public:
    int paints = 0;
    void draw(gfx::Canvas& canvas) override {
        // Counts draw calls, whether the frame repaints the whole component or a part of it.
        ++paints;
        UIComponent::draw(canvas);
    }
};

// Fails in its tick, but only when somebody requests one. It does not ask again, so one request
// gives one exception.
class Thrower : public UIComponent {
  public:
    void tick() override { throw std::runtime_error("tick went wrong"); }
};

// Runs windows on the dummy driver and replaces the loop's idle sleep by one that moves a virtual
// clock. Seconds of waiting pass at once, elapsed times are exact, and sleeps_ shows how often the
// loop had nothing to do.
class UIWindowSdlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The replacement captures this fixture, so it must be gone before the fixture is; the one
        // it replaces is kept for TearDown.
        previousSleep_ = setSdlIdleSleep([this](std::chrono::nanoseconds step) {
            ++sleeps_;
            // Advances by just the time the loop wanted to sleep, so the next timer is due when
            // the call returns.
            time_.advance(step);
        });
    }
    void TearDown() override { setSdlIdleSleep(previousSleep_); }

    // The caller must hold the returned pointer for as long as it wants the window: dropping the
    // last one closes it.
    boost::shared_ptr<UIWindowSdl> open(const boost::shared_ptr<UI>& ui,
                                        UIWindow::WindowType type = UIWindow::Normal,
                                        UIWindow::WindowFlags flags = UIWindow::NoFlags,
                                        void* parent = nullptr) {
        auto window = makeUIWindowSdl();
        window->create(type, flags, parent, ui);
        return window;
    }

    static SDL_Window* sdlWindow(const UIWindow& window) {
        return static_cast<SDL_Window*>(window.nativeHandle());
    }

    // Stamps the window's id into a copy of the event and queues it. Each kind of SDL event keeps
    // its id in its own union member, so the type must be set before the call. The window must be
    // open.
    static void push(const UIWindow& window, SDL_Event event) {
        std::uint32_t const id = SDL_GetWindowID(sdlWindow(window));
        switch (event.type) {
            case SDL_WINDOWEVENT:
                event.window.windowID = id;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                event.key.windowID = id;
                break;
            case SDL_TEXTINPUT:
                event.text.windowID = id;
                break;
            case SDL_MOUSEMOTION:
                event.motion.windowID = id;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                event.button.windowID = id;
                break;
            // Whatever is not listed above is taken for a drop event; another kind of event needs
            // its own case, or its id lands in the wrong member.
            default:
                event.drop.windowID = id;
                break;
        }
        // A failed assertion leaves only this helper; the calling test goes on and usually times
        // out in its next wait.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // data1 and data2 stay 0; a caller that needs a size fills them in before pushing.
    static SDL_Event windowEvent(std::uint8_t kind) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = kind;
        return event;
    }

    // Only the symbol and the modifiers are set, the scancode stays 0, so the tests depend on the
    // symbol being what is translated.
    static SDL_Event keyDown(SDL_Keycode symbol, std::uint16_t mods) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = symbol;
        event.key.keysym.mod = mods;
        return event;
    }

    static SDL_Event button(std::uint32_t type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        return event;
    }

    // Runs the loop for a stretch of virtual time.
    void runFor(std::chrono::milliseconds span) {
        // The condition never holds, so the loop always uses up the whole span; its false result
        // means nothing here.
        mainLoop().runUntil([] { return false; }, span);
    }
    // The 10 seconds are virtual, so a condition that never comes true fails quickly. The result
    // is false then.
    bool runUntil(std::function<bool()> const& condition) { return mainLoop().runUntil(condition, 10s); }

    test::VirtualLoopTime time_;
    // Only ever grows; tests compare two readings to see how often the loop went idle in between.
    int sleeps_ = 0;
    SdlIdleSleep previousSleep_;
};

// --- Lifecycle ---

TEST_F(UIWindowSdlTest, CreateBindsTheUiAndCloseUnbindsItOnce) {
    auto ui = makeUI();
    auto window = open(ui);
    Counter closed;
    closed.watch(window->closed);
    ASSERT_TRUE(window->isOpen());
    EXPECT_EQ(window->ui(), ui);
    EXPECT_EQ(ui->window(), window);
    ASSERT_NE(sdlWindow(*window), nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow(*window), &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);

    window->close();
    // The second call must do nothing: the count below would be 2 if it emitted `closed` again.
    window->close();
    EXPECT_FALSE(window->isOpen());
    EXPECT_EQ(ui->window(), nullptr);
    EXPECT_EQ(closed.count, 1);

    // A closed window can be made again.
    window->create(UIWindow::Normal, UIWindow::NoFlags, nullptr, ui);
    EXPECT_TRUE(window->isOpen());
    window->close();
    // The same counter sees the second closing, so listeners stay connected when a window is
    // closed and created again.
    EXPECT_EQ(closed.count, 2);
}

TEST_F(UIWindowSdlTest, DestroyingAnOpenWindowEmitsClosedOnce) {
    auto ui = makeUI();
    Counter closed;
    {
        // The block holds the only owning pointer. The UI's link to its window does not keep it
        // alive, or `closed` would not have fired by the end of the block.
        auto window = open(ui);
        closed.watch(window->closed);
    }
    EXPECT_EQ(closed.count, 1);
    EXPECT_EQ(ui->window(), nullptr);
}

TEST_F(UIWindowSdlTest, CloseRequestClosesOnlyWithCloseOnRequest) {
    auto ui = makeUI();
    auto window = open(ui);
    Counter requests;
    // The signal fires for both requests; the flag decides only whether the window closes as well.
    requests.watch(window->closeRequested);
    window->setCloseOnRequest(false);
    push(*window, windowEvent(SDL_WINDOWEVENT_CLOSE));
    ASSERT_TRUE(runUntil([&] { return requests.count == 1; }));
    EXPECT_TRUE(window->isOpen());

    window->setCloseOnRequest(true);
    push(*window, windowEvent(SDL_WINDOWEVENT_CLOSE));
    ASSERT_TRUE(runUntil([&] { return requests.count == 2; }));
    EXPECT_FALSE(window->isOpen());
}

TEST_F(UIWindowSdlTest, RunModalReturnsWhenTheWindowCloses) {
    auto window = open(makeUI());
    Timer closer;
    // The connection lasts as long as this token: when its last owner lets go, the handler is
    // disconnected.
    auto token = boost::make_shared<int>(0);
    closer.fired.connect(token, [&](Timer&) { window->close(); });
    closer.start(250, false);
    auto const before = time_.elapsed();
    window->runModal();
    EXPECT_FALSE(window->isOpen());
    // The loop runs inside runModal, and the timer is the only thing that ends it. An exact
    // comparison is possible because the clock is virtual.
    EXPECT_EQ(time_.elapsed() - before, 250ms);
}

// create is never called here, so each method has to answer without an SDL window behind it.
TEST_F(UIWindowSdlTest, AClosedWindowAnswersTheBaseResults) {
    auto window = makeUIWindowSdl();
    float x = 3, y = 4;
    EXPECT_FALSE(window->setTitle(L"t"));
    EXPECT_FALSE(window->bringToFront());
    EXPECT_FALSE(window->centerOnScreen());
    EXPECT_FALSE(window->keepOnScreen({0, 0}, true));
    EXPECT_FALSE(window->warpMouse(&x, &y));
    EXPECT_FALSE(window->showCursor());
    EXPECT_FALSE(window->hideCursor());
    EXPECT_EQ(window->openFileDialog(L"", L"zip", L"Open"), L"");
    EXPECT_EQ(window->windowPosition(), (gfx::Point{0, 0}));
    // Not the point passed in: without a window there is no place to convert from, and the answer
    // is the origin.
    EXPECT_EQ(window->toScreen({5, 5}), (gfx::Point{0, 0}));
    EXPECT_EQ(window->desktopSize().width, FLT_MAX);
    EXPECT_EQ(window->nativeHandle(), nullptr);
    EXPECT_EQ(window->ui(), nullptr);
    EXPECT_EQ(window->backingScaleFactor(), 1.0f);
    EXPECT_FALSE(window->canLockCursor());
    // Nothing to wait for.
    window->runModal();
    // warpMouse writes back through its pointers when it succeeds; when it fails the caller's
    // value stays as it was.
    EXPECT_EQ(x, 3);
}

TEST_F(UIWindowSdlTest, KindsAndFlagsPickTheSdlWindowStyle) {
    // All bits in `expected` must be set and all in `absent` clear. Flags named in neither are not
    // checked.
    struct Case {
        UIWindow::WindowType type;
        UIWindow::WindowFlags flags;
        Uint32 expected;
        Uint32 absent;
    };
    Case const cases[] = {
        {UIWindow::Normal, UIWindow::Resizable, SDL_WINDOW_RESIZABLE, SDL_WINDOW_BORDERLESS},
        {UIWindow::Normal, UIWindow::NoFlags, 0, SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS},
        {UIWindow::Borderless, UIWindow::NoFlags, SDL_WINDOW_BORDERLESS, SDL_WINDOW_RESIZABLE},
        {UIWindow::Borderless, UIWindow::Resizable, SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE, 0},
        {UIWindow::Panel, UIWindow::Resizable, SDL_WINDOW_UTILITY | SDL_WINDOW_RESIZABLE,
         SDL_WINDOW_BORDERLESS},
        {UIWindow::Child, UIWindow::Popup, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR,
         SDL_WINDOW_RESIZABLE},
    };
    for (Case const& c : cases) {
        auto window = open(makeUI(), c.type, c.flags);
        Uint32 const flags = SDL_GetWindowFlags(sdlWindow(*window));
        // Compared with the whole mask, so one bit of two is not enough. For the plain window the
        // mask is 0 and this always passes; its `absent` mask does the work.
        EXPECT_EQ(flags & c.expected, c.expected) << c.type;
        EXPECT_EQ(flags & c.absent, 0u) << c.type;
        // Mapped with its first frame, never empty.
        EXPECT_FALSE(flags & SDL_WINDOW_SHOWN) << c.type;
        EXPECT_TRUE(runUntil([&] {
            return (SDL_GetWindowFlags(sdlWindow(*window)) & SDL_WINDOW_SHOWN) != 0;
        })) << c.type;
        // A child window refuses a title and answers false. The snowman takes the text beyond
        // ASCII for the others.
        EXPECT_EQ(window->setTitle(L"Title \u2603"), c.type != UIWindow::Child);
    }
}

TEST_F(UIWindowSdlTest, ClosingAParentClosesTheWindowsMadeWithIt) {
    auto parent = open(makeUI());
    parent->setOrigin({200, 100});
    auto child = open(makeUI(), UIWindow::Child, UIWindow::Popup, parent->nativeHandle());
    auto popup = open(makeUI(), UIWindow::Panel, UIWindow::Popup, parent->nativeHandle());
    // Made without a parent, so its survival shows that closing follows the parent link and does
    // not take every window.
    auto stranger = open(makeUI());
    // A child is placed in its parent's coordinates.
    child->setOrigin({10, 20});
    // The parent's (200, 100) plus the child's (10, 20): the origin is set relative to the parent
    // but read back in screen coordinates.
    EXPECT_EQ(child->windowPosition(), (gfx::Point{210, 120}));
    Counter childClosed;
    childClosed.watch(child->closed);

    parent->close();
    EXPECT_FALSE(child->isOpen());
    EXPECT_FALSE(popup->isOpen());
    EXPECT_TRUE(stranger->isOpen());
    EXPECT_EQ(childClosed.count, 1);
}

// --- Placement (the dummy display is 1024 x 768) ---

TEST_F(UIWindowSdlTest, PlacementCentresKeepsOnScreenAndConvertsPoints) {
    auto ui = makeUI();
    ui->root()->setFixedSize(200, 100);
    // At scale 2 the 200 x 100 root makes a 400 x 200 window, the size that all the sums below
    // use.
    ui->setScale(2);
    auto window = open(ui);
    EXPECT_EQ(window->desktopSize(), (gfx::Size{1024, 768}));

    ASSERT_TRUE(window->centerOnScreen());
    EXPECT_EQ(window->windowPosition(), (gfx::Point{(1024 - 400) / 2, (768 - 200) / 2}));
    // The centred window starts at (312, 284), and the UI point (10, 5) lies 20 across and 10 down
    // from there, at (332, 294).
    EXPECT_EQ(window->toScreen({10, 5}), (gfx::Point{312 + 20, 284 + 10}));

    // Inside: stays where it is.
    window->setOrigin({100, 50});
    ASSERT_TRUE(window->keepOnScreen({0, 0}, true));
    EXPECT_EQ(window->windowPosition(), (gfx::Point{100, 50}));
    // Hanging off the bottom right: moved back in.
    window->setOrigin({900, 700});
    ASSERT_TRUE(window->keepOnScreen({0, 0}, false));
    // At (900, 700) the window would reach to (1300, 900) on a 1024 x 768 screen, so it moves back
    // to (624, 568), flush with both edges.
    EXPECT_EQ(window->windowPosition(), (gfx::Point{1024 - 400, 768 - 200}));
    // Larger than the screen: its top-left corner stays on it.
    ui->root()->setFixedSize(600, 500);
    // Lays the UI out at once, so that keepOnScreen works with the new size of 1200 x 1000 and not
    // with the old one.
    ui->processPendingUpdates();
    window->setOrigin({-50, 40});
    ASSERT_TRUE(window->keepOnScreen({0, 0}, false));
    EXPECT_EQ(window->windowPosition(), (gfx::Point{0, 0}));
}

// Follows sizes in both directions: a size coming from the window replaces the root's fixed size,
// and a root held at its minimum brings the window back to its own size.
TEST_F(UIWindowSdlTest, UserResizeOfAFixedRootReflowsItWithinItsLimits) {
    auto ui = makeUI();
    auto root = ui->root();
    root->setFixedSize(1425, 675);
    root->setMinSize(1000, 400);
    auto window = open(ui, UIWindow::Normal, UIWindow::Resizable);
    // The limits reach the window with its first frame.
    ASSERT_TRUE(runUntil([&] {
        int w = 0, h = 0;
        SDL_GetWindowMinimumSize(sdlWindow(*window), &w, &h);
        return w == 1000 && h == 400;
    }));

    SDL_SetWindowSize(sdlWindow(*window), 1200, 500);
    ASSERT_TRUE(runUntil([&] { return root->size() == gfx::Size{1200, 500}; }));
    // The fixed size itself is rewritten; had only the current size changed, a later layout would
    // go back to 1425 x 675.
    EXPECT_EQ(root->fixedSize(), (gfx::Size{1200, 500}));
    EXPECT_EQ(ui->pixelSize(), (gfx::ISize{1200, 500}));

    // Never below the root's minimum: the window follows the root.
    SDL_Event shrink = windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    shrink.window.data1 = 800;
    shrink.window.data2 = 300;
    push(*window, shrink);
    ASSERT_TRUE(runUntil([&] { return root->size() == gfx::Size{1000, 400}; }));
    // The root settles first. This time lets the loop bring the SDL window, still 1200 x 500 since
    // only an event claimed otherwise, to 1000 x 400.
    runFor(100ms);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow(*window), &w, &h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 400);
}

TEST_F(UIWindowSdlTest, AWindowThatIsNotResizableKeepsItsRootSize) {
    auto ui = makeUI();
    ui->root()->setFixedSize(300, 200);
    auto window = open(ui);
    // SDL lets a program resize a window that its user cannot, so the host has to put the old size
    // back itself.
    SDL_SetWindowSize(sdlWindow(*window), 500, 400);
    runFor(100ms);
    EXPECT_EQ(ui->root()->size(), (gfx::Size{300, 200}));
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow(*window), &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
}

TEST_F(UIWindowSdlTest, HighDpiDecidesWhatTheWindowAsksForAndOffBringsTheUiBackToScaleOne) {
    // The dummy driver gives a pixel per point either way: what differs is the window's request to
    // SDL, and a UI that a 2x display left at scale 2.
    auto ui = makeUI();
    auto window = open(ui);
    EXPECT_NE(SDL_GetWindowFlags(sdlWindow(*window)) & SDL_WINDOW_ALLOW_HIGHDPI, 0u);
    // Plays the part of a 2x display: the 100 x 100 UI becomes 200 x 200 pixels.
    ui->setBackingScale(2);
    ui->processPendingUpdates();
    ASSERT_EQ(ui->pixelSize(), (gfx::ISize{200, 200}));
    // Scale and pixel size change within this call; no pending updates are processed before the
    // checks.
    window->setHighDpi(false);
    EXPECT_EQ(ui->backingScale(), 1.0f);
    EXPECT_EQ(ui->pixelSize(), (gfx::ISize{100, 100}));

    // SDL takes the high-DPI flag only when a window is created, so the setting shows in the flags
    // after making the window again.
    window->close();
    window->create(UIWindow::Normal, UIWindow::NoFlags, nullptr, ui);
    EXPECT_EQ(SDL_GetWindowFlags(sdlWindow(*window)) & SDL_WINDOW_ALLOW_HIGHDPI, 0u);
    EXPECT_EQ(ui->backingScale(), 1.0f);
}

// --- Frames ---

TEST_F(UIWindowSdlTest, FirstFrameStepIsOneSixtiethAndAnIdleWindowRunsNoFrames) {
    auto ui = makeUI();
    std::vector<float> steps;
    auto token = boost::make_shared<int>(0);
    ui->frameDone.connect(token, [&](UI& u) { steps.push_back(u.frameInterval()); });
    auto window = open(ui);
    runFor(1000ms);
    ASSERT_EQ(steps.size(), 1u);
    // The first frame has no earlier one to measure from. The value is 1/60 as a float, so the
    // comparison can be exact.
    EXPECT_EQ(steps.front(), 0.016666668f);

    std::size_t const settled = steps.size();
    int const sleepsBefore = sleeps_;
    runFor(10s);
    EXPECT_EQ(steps.size(), settled);
    // Nothing else woke the loop either: it slept through in one wait.
    EXPECT_LE(sleeps_ - sleepsBefore, 2);
}

TEST_F(UIWindowSdlTest, ATickingComponentGetsOneTickPerFrameAtSixtyFramesASecond) {
    auto ui = makeUI();
    auto ticker = make<Ticker>();
    ui->root()->addChild(ticker);
    int frames = 0;
    auto token = boost::make_shared<int>(0);
    ui->frameDone.connect(token, [&](UI&) { ++frames; });
    auto window = open(ui);
    // Lets the opening frames pass, so that the counts below cover steady running only.
    runFor(100ms);
    int const framesBefore = frames;
    int const ticksBefore = ticker->ticks;
    ticker->requestTick();
    runFor(1000ms);
    EXPECT_EQ(ticker->ticks - ticksBefore, frames - framesBefore);
    // A second holds 60 frames of a sixtieth each; one more or less depends on where the span
    // starts between two frames.
    EXPECT_NEAR(frames - framesBefore, 60, 1);

    // Once it stops asking, frames stop too.
    ticker->running = false;
    // The tick already asked for still brings a frame, so the count is read after it has had time
    // to run.
    runFor(100ms);
    int const stopped = frames;
    runFor(1000ms);
    EXPECT_EQ(frames, stopped);
}

TEST_F(UIWindowSdlTest, AZeroPixelSizeStopsFramesUntilARedraw) {
    auto ui = makeUI();
    auto ticker = make<Ticker>();
    ui->root()->addChild(ticker);
    int frames = 0;
    auto token = boost::make_shared<int>(0);
    ui->frameDone.connect(token, [&](UI&) { ++frames; });
    auto window = open(ui);
    ui->root()->setFixedSize(0, 0);
    // The ticker goes on wanting ticks while the size is zero, so if frames stop, it is not for
    // lack of a request.
    ticker->requestTick();
    runFor(200ms);
    int const stopped = frames;
    runFor(1000ms);
    EXPECT_EQ(frames, stopped);

    ui->root()->setFixedSize(50, 50);
    // One pixel of damage is enough to restart frames. The running ticker then keeps them going,
    // which is why far more than one is expected: about 60 in the second, with 30 as a loose lower
    // bound.
    window->requestRedraw(gfx::Region(gfx::IRect::makeWH(1, 1)));
    runFor(1000ms);
    EXPECT_GT(frames, stopped + 30);
}

TEST_F(UIWindowSdlTest, OnlyDirtyPartsAreRenderedAndAResizeRepaintsAll) {
    auto ui = makeUI();
    auto root = ui->root();
    root->setFixedSize(100, 60);
    auto left = make<Painted>();
    auto right = make<Painted>();
    left->setFixedSize(50, 60);
    right->setFixedSize(50, 60);
    right->anchorTopLeft(50, 0);
    left->backgroundColor = gfx::Color(0xFFFF0000);
    right->backgroundColor = gfx::Color(0xFF0000FF);
    root->addChild(left);
    root->addChild(right);
    auto window = open(ui, UIWindow::Normal, UIWindow::Resizable);
    runFor(100ms);
    // One paint each for the first frame; the later checks count up from here.
    ASSERT_EQ(left->paints, 1);
    ASSERT_EQ(right->paints, 1);
    int w = 0, h = 0;
    // Fills in w and h and returns the rows one after another without padding, so pixel (x, y) is
    // at y * w + x: 1010 lies in the left half, 1090 in the right.
    std::vector<std::uint32_t> pixels = window->backBufferPixels(&w, &h);
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 60);
    EXPECT_EQ(pixels[10 * 100 + 10], 0xFFFF0000u);
    EXPECT_EQ(pixels[10 * 100 + 90], 0xFF0000FFu);

    // The window surface shows the back buffer.
    SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow(*window));
    ASSERT_NE(surface, nullptr);
    std::uint32_t shown = 0;
    // A surface's rows may be padded, so the row offset uses its pitch in bytes and not its width.
    // The 4 assumes a format of four bytes a pixel.
    std::memcpy(&shown, static_cast<std::uint8_t*>(surface->pixels) + 10 * surface->pitch + 90 * 4, 4);
    std::uint8_t r, g, b;
    // The driver chooses the surface's format, so the value is decoded through it before the
    // comparison.
    SDL_GetRGB(shown, surface->format, &r, &g, &b);
    EXPECT_EQ((r << 16) | (g << 8) | b, 0x0000FF);

    right->backgroundColor = gfx::Color(0xFF00FF00);
    right->repaint();
    runFor(100ms);
    // The left half was not damaged and must not be drawn again; only the right one's count goes
    // up.
    EXPECT_EQ(left->paints, 1);
    EXPECT_EQ(right->paints, 2);
    pixels = window->backBufferPixels(&w, &h);
    EXPECT_EQ(pixels[10 * 100 + 90], 0xFF00FF00u);

    SDL_SetWindowSize(sdlWindow(*window), 120, 70);
    // 120 x 70 pixels mean that a frame of the new size has been rendered, not just that the
    // resize was noticed.
    ASSERT_TRUE(runUntil([&] { return window->backBufferPixels(&w, &h).size() == 120u * 70u; }));
    EXPECT_EQ(left->paints, 2);
    EXPECT_EQ(right->paints, 3);

    // SDL replaced the window's surface; the frame went to the new one.
    surface = SDL_GetWindowSurface(sdlWindow(*window));
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, 120);
    // Column 90 still falls in the right half, which keeps its place from 50 to 100 in the wider
    // window.
    std::memcpy(&shown, static_cast<std::uint8_t*>(surface->pixels) + 10 * surface->pitch + 90 * 4, 4);
    SDL_GetRGB(shown, surface->format, &r, &g, &b);
    EXPECT_EQ((r << 16) | (g << 8) | b, 0x00FF00);
}

TEST_F(UIWindowSdlTest, AnExceptionInAFrameIsLoggedAndTheLoopGoesOn) {
    test::LogCapture log;
    auto ui = makeUI();
    auto thrower = make<Thrower>();
    ui->root()->addChild(thrower);
    auto window = open(ui);
    thrower->requestTick();
    runFor(100ms);
    // Exactly one line: the component throws once for its one request, and the failed tick is not
    // tried again.
    EXPECT_EQ(log.countContaining(L"Exception caught: tick went wrong"), 1);
    EXPECT_TRUE(window->isOpen());
}

TEST_F(UIWindowSdlTest, AFrameWhoseDrawThrowsKeepsItsDamageForTheNextFrame) {
    test::LogCapture log;
    auto ui = makeUI();
    ui->root()->setFixedSize(100, 60);
    auto flaky = make();
    auto other = make();
    flaky->setFixedSize(50, 60);
    other->setFixedSize(50, 60);
    other->anchorTopLeft(50, 0);
    flaky->backgroundColor = gfx::Color(0xFFFF0000);
    other->backgroundColor = gfx::Color(0xFF0000FF);
    // The handler reads this by reference at each draw, so the same component fails in the first
    // frame and succeeds later.
    bool failing = true;
    auto token = boost::make_shared<int>(0);
    flaky->drawn.connect(token, [&](UIComponent&, gfx::Canvas&) {
        if (failing) {
            throw std::runtime_error("draw went wrong");
        }
    });
    ui->root()->addChild(flaky);
    ui->root()->addChild(other);
    auto window = open(ui);
    runFor(100ms);
    // One failure in 100 ms also shows that the failed frame is not retried by itself, which would
    // log the same line again and again.
    ASSERT_EQ(log.countContaining(L"Exception caught: draw went wrong"), 1);
    // A window whose first frame failed still appears.
    EXPECT_NE(SDL_GetWindowFlags(sdlWindow(*window)) & SDL_WINDOW_SHOWN, 0u);

    // Damage elsewhere brings the next frame, which draws what the failed one could not.
    failing = false;
    // Only the right component is marked. The red pixel checked below can come only from damage
    // kept over from the failed frame.
    other->repaint();
    runFor(100ms);
    int w = 0, h = 0;
    std::vector<std::uint32_t> const pixels = window->backBufferPixels(&w, &h);
    ASSERT_EQ(w, 100);
    EXPECT_EQ(pixels[10 * 100 + 10], 0xFFFF0000u);
    EXPECT_EQ(pixels[10 * 100 + 90], 0xFF0000FFu);
}

// --- Tick timer ---

TEST_F(UIWindowSdlTest, TheTickTimerRunsOnlyWhileTheSlotHasHandlers) {
    auto window = open(makeUI());
    runFor(100ms);
    int sleeps = sleeps_;
    runFor(1000ms);
    // With no handler connected, a second of virtual time passes in at most two sleeps; a running
    // timer would wake the loop about once a millisecond.
    EXPECT_LE(sleeps_ - sleeps, 2);

    int ticks = 0;
    auto token = boost::make_shared<int>(0);
    window->tick.connect(token, [&](UIWindow&) { ++ticks; });
    runFor(100ms);
    // About one tick a millisecond, with room for the first and the last.
    EXPECT_NEAR(ticks, 100, 2);

    token.reset();
    // Leaves time for a firing after the handler has gone, so that the count starts once the timer
    // can have stopped.
    runFor(10ms);
    sleeps = sleeps_;
    runFor(1000ms);
    EXPECT_LE(sleeps_ - sleeps, 2);
}

// --- Input and menus ---

TEST_F(UIWindowSdlTest, ClicksReachComponentsAndAPendingWarpArrivesAsAMove) {
    auto ui = makeUI();
    auto box = make();
    box->setFixedSize(40, 40);
    box->setPosition(20, 20);
    ui->root()->addChild(box);
    auto window = open(ui);
    std::vector<int> kinds;
    auto token = boost::make_shared<int>(0);
    for (int kind : {MouseEvent::kButtonDown, MouseEvent::kButtonUp}) {
        // `kind` is captured by value because the loop variable is gone by the time the handler
        // runs.
        box->mouseEvents(kind, UIComponent::kBubblePhase).connect(token, [&, kind](MouseEvent& e) {
            kinds.push_back(kind);
            e.handled = true;
        });
    }
    // (30, 30) lies inside the box, which covers 20 to 60 in both directions.
    push(*window, button(SDL_MOUSEBUTTONDOWN, 30, 30));
    push(*window, button(SDL_MOUSEBUTTONUP, 30, 30));
    ASSERT_TRUE(runUntil([&] { return kinds.size() == 2; }));
    EXPECT_EQ(kinds, (std::vector<int>{MouseEvent::kButtonDown, MouseEvent::kButtonUp}));

    float x = 70.4f, y = 80.6f;
    ASSERT_TRUE(window->warpMouse(&x, &y));
    // warpMouse rounds to whole pixels and writes the result back: 70.4 becomes 70 and 80.6
    // becomes 81.
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 81);
    push(*window, windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    ASSERT_TRUE(runUntil([&] { return ui->hasKeyFocus(); }));
    // No motion event was pushed and a focus event carries no position, so (70, 81) can come only
    // from the warp.
    EXPECT_EQ(ui->mousePosition(), (gfx::Point{70, 81}));
}

TEST_F(UIWindowSdlTest, UnhandledKeysGoToTheWindowMenuThenTheApplicationMenu) {
    auto ui = makeUI();
    auto window = open(ui);
    setApplicationMenu(makeApplicationMenu(L"test"));

    int saves = 0;
    auto token = boost::make_shared<int>(0);
    auto separator = boost::make_shared<MenuItem>();
    // The separator has the same shortcut as the real item and stands before it in the bar. If it
    // were not skipped, `saves` would jump by 100.
    separator->kind = MenuItem::kSeparator;
    separator->shortcut.push_back(KeyboardShortcut(KeyModifiers(KeyModifiers::kCommand), 'S'));
    separator->activated.connect(token, [&] { saves += 100; });
    auto save = boost::make_shared<MenuItem>();
    save->shortcut.push_back(KeyboardShortcut(KeyModifiers(KeyModifiers::kCommand), 'S'));
    save->activated.connect(token, [&] { ++saves; });
    auto bar = boost::make_shared<MenuItem>();
    bar->items = {separator, save};
    EXPECT_TRUE(window->setMenu(bar));

    push(*window, keyDown(SDLK_s, KMOD_LCTRL));
    ASSERT_TRUE(runUntil([&] { return saves != 0; }));
    EXPECT_EQ(saves, 1);

    // A component that takes the key wins over the menus.
    auto field = make();
    field->setFocusable(true);
    ui->root()->addChild(field);
    ui->setFocus(field);
    int keys = 0;
    field->keyEvents(KeyEvent::kKeyDown, UIComponent::kBubblePhase).connect(token, [&](KeyEvent& e) {
        ++keys;
        // Marking the key handled is what keeps it from the menus; `saves` therefore stays at 1.
        e.handled = true;
    });
    push(*window, keyDown(SDLK_s, KMOD_LCTRL));
    ASSERT_TRUE(runUntil([&] { return keys == 1; }));
    EXPECT_EQ(saves, 1);
    // This field takes every key while it has the focus, so it must go before Ctrl+Q can reach a
    // menu.
    field->removeFromParent();

    // Ctrl+Q, taken by nobody, ends the running loop through the application menu.
    push(*window, keyDown(SDLK_q, KMOD_LCTRL));
    auto const before = time_.elapsed();
    EXPECT_FALSE(runEventLoopUntil([] { return false; }, 10s));
    // Running out of time gives false as well. The short elapsed time shows that the loop was
    // stopped and did not wait out its 10 seconds.
    EXPECT_LT(time_.elapsed() - before, 1s);
    // The application menu is global, so it is cleared to keep it out of the tests that follow.
    setApplicationMenu(nullptr);
}

TEST_F(UIWindowSdlTest, DroppedFilesArriveAsADragWithTheRecordAndDropTarget) {
    auto ui = makeUI();
    auto window = open(ui);
    struct Target : OsDropTarget {
        // -1 marks that no drop has come yet; the check at the end looks for any other value.
        float x = -1, y = -1;
        void drop(float* px, float* py) override {
            x = *px;
            y = *py;
        }
    };
    auto target = std::make_shared<Target>();
    std::vector<std::string> paths;
    int ended = 0;
    auto token = boost::make_shared<int>(0);
    ui->dragPayloadBegan.connect(token, [&](boost::shared_ptr<MetaModePayload> payload) {
        auto record = OSDragDropMetaModePayload::record(*payload);
        ASSERT_NE(record, nullptr);
        paths = record->paths;
        // The target is handed over as the drag begins, so it is already known when the drop
        // completes.
        record->dropTarget = target;
    });
    ui->dragPayloadEnded.connect(token, [&](boost::shared_ptr<MetaModePayload>) { ++ended; });

    SDL_Event event{};
    event.type = SDL_DROPBEGIN;
    push(*window, event);
    for (char const* name : {"/tmp/a file.zip", "/tmp/b"}) {
        event.type = SDL_DROPFILE;
        // SDL's rule is that the receiver of a drop event frees the name with SDL_free, so it must
        // be allocated by SDL and not be a literal.
        event.drop.file = SDL_strdup(name);
        push(*window, event);
    }
    event.type = SDL_DROPCOMPLETE;
    // The same event is used again, so the last name is cleared: it was given away with the event
    // before.
    event.drop.file = nullptr;
    push(*window, event);
    ASSERT_TRUE(runUntil([&] { return ended == 1; }));
    EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/a file.zip", "/tmp/b"}));
    EXPECT_NE(target->x, -1);
    EXPECT_EQ(ui->payload(), nullptr);
}

TEST_F(UIWindowSdlTest, AHiddenPointerIsShownAgainWhenTheWindowCloses) {
    auto ui = makeUI();
    auto window = open(ui);
    ASSERT_TRUE(window->hideCursor());
    // SDL_QUERY reads the state without changing it. Pointer visibility belongs to SDL as a whole
    // and not to a window, so a closed window could otherwise leave it hidden.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    window->close();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// --- File dialogs ---

TEST_F(UIWindowSdlTest, FileDialogsReleaseTheButtonsAndAnswerThePathOrNothing) {
    test::FakeZenity zenity;
    auto ui = makeUI();
    auto window = open(ui);
    auto box = make();
    box->setFixedSize(100, 100);
    ui->root()->addChild(box);
    int ups = 0;
    auto token = boost::make_shared<int>(0);
    box->mouseEvents(MouseEvent::kButtonUp, UIComponent::kBubblePhase).connect(token, [&](MouseEvent&) {
        ++ups;
    });
    ui->dispatchMouseMoveTo(10, 10);
    // The test presses once and sends no release of its own, so the releases counted below come
    // from the dialog calls.
    ui->dispatchMouseDown(0);

    // The first argument is the helper's output and the second its exit code. The bytes are UTF-8,
    // and the answer must come back decoded and without the newline at its end.
    zenity.answer("/home/me/r\xC3\xA9sum\xC3\xA9.zip\n", 0);
    EXPECT_EQ(window->openFileDialog(L"", L"zip", L"Open a package"), L"/home/me/r\u00e9sum\u00e9.zip");
    EXPECT_EQ(zenity.arguments(), (std::vector<std::string>{"--file-selection", "--title=Open a package",
                                                            "--file-filter=*.zip"}));
    // Two releases for one press: the number does not follow from which buttons are down.
    EXPECT_EQ(ups, 2);

    // An empty output with exit code 1 gives an empty path.
    zenity.answer("", 1);
    EXPECT_EQ(window->saveFileDialog(L"-x.txt", L"", L"txt *", L"Save"), L"");
    // The name starts with a dash, yet it is joined to --filename= and cannot be read as an
    // option. The pattern "txt *" adds no --file-filter.
    EXPECT_EQ(zenity.arguments(),
              (std::vector<std::string>{"--file-selection", "--title=Save", "--save", "--filename=-x.txt"}));
}

}  // namespace
}  // namespace qm

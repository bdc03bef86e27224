// What a window's read of its place and frame gives while another client puts it into a frame and back
// onto the root, as a window manager starting and going does: each read is the server at one moment.
#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include "platform/linux/window/ui_window_sdl.h"
#include "platform/linux/window/x11_frame.h"
#include "sdk/src/common/util/event_loop.h"
#include "tests/support/x_display.h"
#include "tests/support/xtest_input.h"
#include "tests/support/xvfb_display.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

TEST(X11FrameXvfb, AReadNeverHasTheWindowInAFrameThatHoldsItNot) {
    test::XvfbDisplay xvfb(1024, 768);
    setenv("DISPLAY", xvfb.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    auto ui = boost::make_shared<UI>();
    ui->root()->setFixedSize(400, 300);
    auto window = makeUIWindowSdl();
    window->create(UIWindow::Normal, UIWindow::Resizable, nullptr, ui);
    window->setTitle(L"torn");
    window->bringToFront();
    ASSERT_TRUE(runEventLoopUntil([&] { return ui->hasKeyFocus(); }, 30s));
    std::optional<X11Frame> const x11 = X11Frame::of(static_cast<SDL_Window*>(window->nativeHandle()));
    ASSERT_TRUE(x11);
    std::optional<ServerFrame> const first = x11->read();
    ASSERT_TRUE(first);
    DesktopRect const bare = first->window;

    // Framed at 100, 100 by a title of 22 and borders of 4; on the root again at 300, 200.
    test::XDisplayPtr const other = test::openXDisplay(xvfb.name());
    Display* const d = other.get();
    Window const frame = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, unsigned(bare.width + 8),
                                             unsigned(bare.height + 26), 0, 0, 0);
    XMapWindow(d, frame);
    XSync(d, False);
    std::atomic<bool> done{false};
    unsigned long const client = [&] {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window->nativeHandle()), &info);
        return info.info.x11.window;
    }();
    std::thread reframer([&] {
        for (int i = 0; i < 400; ++i) {
            XReparentWindow(d, client, frame, 4, 22);
            XSync(d, False);
            XReparentWindow(d, client, DefaultRootWindow(d), 300, 200);
            XSync(d, False);
        }
        done = true;
    });
    int torn = 0;
    int reads = 0;
    while (!done) {
        std::optional<ServerFrame> const s = x11->read();
        if (!s) {
            continue;
        }
        ++reads;
        bool const framed = s->frameWindow == frame && s->window.x == 104 && s->window.y == 122 &&
                            s->frame == FrameExtents{4, 22, 4, 4};
        bool const onRoot =
            s->frameWindow == 0 && s->frame == FrameExtents{} &&
            ((s->window.x == 300 && s->window.y == 200) || (s->window.x == bare.x && s->window.y == bare.y));
        if (!framed && !onRoot) {
            ++torn;
        }
    }
    reframer.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

// One window of the installer's kind on a private server, and a second connection that plays the
// window manager and the desktop around it.
class X11FrameRead : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("DISPLAY", xvfb_.name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ui_ = boost::make_shared<UI>();
        ui_->root()->setFixedSize(400, 300);
        window_ = makeUIWindowSdl();
        window_->create(UIWindow::Normal, UIWindow::Resizable, nullptr, ui_);
        x11_ = X11Frame::of(static_cast<SDL_Window*>(window_->nativeHandle()));
        ASSERT_TRUE(x11_);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window_->nativeHandle()), &info);
        client_ = info.info.x11.window;
        other_ = test::openXDisplay(xvfb_.name());
    }
    void TearDown() override { window_->close(); }

    // The window put into a frame window at (100, 100) with a border of `border`, 4 px right and 22
    // down inside it, the frame 8 wider and 26 taller than the window.
    Window frameIt(unsigned border) {
        Display* const d = other_.get();
        std::optional<ServerFrame> const bare = x11_->read();
        Window const frame =
            XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, unsigned(bare->window.width + 8),
                                unsigned(bare->window.height + 26), border, 0, 0);
        XReparentWindow(d, client_, frame, 4, 22);
        XSync(d, False);
        return frame;
    }
    void setCardinals(Window on, char const* name, std::vector<long> const& values) {
        Display* const d = other_.get();
        XChangeProperty(d, on, XInternAtom(d, name, False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char const*>(values.data()), int(values.size()));
        XSync(d, False);
    }

    test::XvfbDisplay xvfb_{1024, 768};
    boost::shared_ptr<UI> ui_;
    boost::shared_ptr<UIWindowSdl> window_;
    std::optional<X11Frame> x11_;
    unsigned long client_ = 0;
    test::XDisplayPtr other_;
};

TEST_F(X11FrameRead, TheFrameWindowsBorderLiesOnEachSide) {
    for (unsigned border : {0u, 3u}) {
        SCOPED_TRACE(border);
        Window const frame = frameIt(border);
        std::optional<ServerFrame> const s = x11_->read();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->frameWindow, frame);
        int const b = int(border);
        EXPECT_EQ(s->window.x, 100 + b + 4);
        EXPECT_EQ(s->window.y, 100 + b + 22);
        EXPECT_EQ(s->frame, (FrameExtents{b + 4, b + 22, b + 4, b + 4}));
        XReparentWindow(other_.get(), client_, DefaultRootWindow(other_.get()), 0, 0);
        XDestroyWindow(other_.get(), frame);
        XSync(other_.get(), False);
    }
}

// A manager whose frame window holds invisible borders to resize by tells the frame it draws; a
// manager that tells more than its frame window holds is judged by the frame window.
TEST_F(X11FrameRead, TheFrameIsWhatTheManagerDrawsWithinItsFrameWindow) {
    frameIt(0);
    setCardinals(client_, "_NET_FRAME_EXTENTS", {1, 1, 20, 1});
    std::optional<ServerFrame> s = x11_->read();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frame, (FrameExtents{1, 20, 1, 1}));
    setCardinals(client_, "_NET_FRAME_EXTENTS", {6, 1, 20, 1});
    s = x11_->read();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frame, (FrameExtents{4, 22, 4, 4}));
}

TEST_F(X11FrameRead, AnyButtonHeldIsADrag) {
    test::XTestInput input(xvfb_.name());
    input.moveTo(10, 10);
    for (int button : {1, 2, 3}) {
        SCOPED_TRACE(button);
        input.press(button);
        std::optional<ServerFrame> s = x11_->read();
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->pointerHeld);
        input.release(button);
        s = x11_->read();
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->pointerHeld);
    }
}

// _NET_WORKAREA holds four numbers for each desktop; the current one's are read.
TEST_F(X11FrameRead, TheWorkAreaIsTheCurrentDesktops) {
    Window const root = DefaultRootWindow(other_.get());
    setCardinals(root, "_NET_WORKAREA",
                 {0, 0, 1024, 768, 0, 30, 1024, 738, 60, 0, 964, 768, 0, 0, 1024, 700});
    for (long desktop : {0L, 1L, 2L, 3L}) {
        SCOPED_TRACE(desktop);
        setCardinals(root, "_NET_CURRENT_DESKTOP", {desktop});
        std::optional<ServerFrame> const s = x11_->read();
        ASSERT_TRUE(s);
        DesktopRect const expected[] = {
            {0, 0, 1024, 768}, {0, 30, 1024, 738}, {60, 0, 964, 768}, {0, 0, 1024, 700}};
        EXPECT_EQ(s->workArea, expected[desktop]);
    }
}

}  // namespace
}  // namespace qm

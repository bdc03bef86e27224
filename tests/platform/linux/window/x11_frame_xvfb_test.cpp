// What a window's read of its place and frame gives while another client puts it into a frame and back
// onto the root, as a window manager starting and going does: each read is the server at one moment.
#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include "platform/linux/window/ui_window_sdl.h"
#include "platform/linux/window/x11_frame.h"
#include "sdk/src/common/util/event_loop.h"
#include "tests/support/x_display.h"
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

}  // namespace
}  // namespace qm

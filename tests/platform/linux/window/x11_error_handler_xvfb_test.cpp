// An X protocol error while the window host runs is logged and the program goes on: Xlib's own
// handler would end the process.
#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "platform/linux/window/sdl_video.h"
#include "tests/support/log_capture.h"
#include "tests/support/xvfb_display.h"

namespace qm {
namespace {

// A window that does not exist, as one destroyed just before SDL sends its wake-up to it.
constexpr Window kGone = 0x1fffff;
// BadWindow (3) for SendEvent (25).
constexpr const wchar_t* kLogged = L"Ignored X error 3 (request 25.0, resource 0x1fffff)";

void sendToGoneWindow(Display* display) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.format = 8;
    XSendEvent(display, kGone, False, NoEventMask, &event);
    XSync(display, False);
}

TEST(X11ErrorHandlerXvfb, AnErrorIsLoggedAndTheProgramGoesOnWhileSdlRunsAndAfterItsShutDown) {
    test::XvfbDisplay xvfb;
    setenv("DISPLAY", xvfb.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::shared_ptr<SdlVideo> video = SdlVideo::acquire();
    test::LogCapture log;

    // A connection of the program's own: the handler serves every connection of the process, as it
    // must for the one SDL sends its cross-thread wake-ups on.
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(xvfb.name().c_str()),
                                                              XCloseDisplay);
    ASSERT_NE(display, nullptr);
    sendToGoneWindow(display.get());
    EXPECT_EQ(log.countContaining(kLogged), 1);

    // SDL puts back the handler it found when it started; errors read while its connections close
    // (or later) must not end the program either.
    video.reset();
    sendToGoneWindow(display.get());
    EXPECT_EQ(log.countContaining(kLogged), 2);
}

}  // namespace
}  // namespace qm

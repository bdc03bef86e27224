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

TEST(X11ErrorHandlerXvfb, AnErrorIsLoggedAndTheProgramGoesOn) {
    test::XvfbDisplay xvfb;
    setenv("DISPLAY", xvfb.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const std::shared_ptr<SdlVideo> video = SdlVideo::acquire();
    test::LogCapture log;

    // A connection of the program's own: the handler serves every connection of the process, as it
    // must for the one SDL sends its cross-thread wake-ups on.
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(xvfb.name().c_str()),
                                                              XCloseDisplay);
    ASSERT_NE(display, nullptr);
    // A window that does not exist, as one destroyed just before an event is sent to it.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.format = 8;
    const Window gone = 0x1fffff;
    XSendEvent(display.get(), gone, False, NoEventMask, &event);
    XSync(display.get(), False);

    // BadWindow (3) for SendEvent (25).
    EXPECT_EQ(log.countContaining(L"Ignored X error 3 (request 25.0, resource 0x1fffff)"), 1)
        << ::testing::PrintToString(log.warningTexts().size());
}

}  // namespace
}  // namespace qm

/*
 * Plays the window manager's part from outside, one function per act. Each function opens its own
 * connection, sends its requests and ends with XSync, so on return the server has processed them,
 * though the window's client may not yet have read the events. Nothing is kept here between calls;
 * the state lives in the server.
 */
#include "tests/support/x_work_area.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/support/x_display.h"

namespace qm::test {
namespace {

// Format 32 properties travel as longs.
void setCardinals(Display* display, Window window, const char* name, const long (&values)[4]) {
    XChangeProperty(display, window, XInternAtom(display, name, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), 4);
}

}  // namespace

void setWorkArea(const std::string& displayName, long x, long y, long width, long height) {
    const XDisplayPtr display = openXDisplay(displayName);
    // A 1280 by 800 screen with a panel 30 high on top would be 0, 30, 1280, 770.
    setCardinals(display.get(), DefaultRootWindow(display.get()), "_NET_WORKAREA", {x, y, width, height});
    XSync(display.get(), False);
}

void setFrameExtents(const std::string& displayName, unsigned long window, long left, long right, long top,
                     long bottom) {
    const XDisplayPtr display = openXDisplay(displayName);
    setCardinals(display.get(), window, "_NET_FRAME_EXTENTS", {left, right, top, bottom});
    // After the property, so the extents are in place when the client handles the Expose; zero
    // width and height mean the whole window.
    XClearArea(display.get(), window, 0, 0, 0, 0, True);
    XSync(display.get(), False);
}

void tellFrameExtents(const std::string& displayName, unsigned long window, long left, long right, long top,
                      long bottom) {
    const XDisplayPtr display = openXDisplay(displayName);
    setCardinals(display.get(), window, "_NET_FRAME_EXTENTS", {left, right, top, bottom});
    XSync(display.get(), False);
}

void moveResizeWindow(const std::string& displayName, unsigned long window, int x, int y, unsigned width,
                      unsigned height) {
    const XDisplayPtr display = openXDisplay(displayName);
    // On a bare server this takes effect directly; a window manager redirecting the parent's
    // substructure gets a ConfigureRequest instead.
    XMoveResizeWindow(display.get(), window, x, y, width, height);
    XSync(display.get(), False);
}

void moveWindow(const std::string& displayName, unsigned long window, int x, int y) {
    const XDisplayPtr display = openXDisplay(displayName);
    XMoveWindow(display.get(), window, x, y);
    XSync(display.get(), False);
}

void resizeWindow(const std::string& displayName, unsigned long window, unsigned width, unsigned height) {
    const XDisplayPtr display = openXDisplay(displayName);
    XResizeWindow(display.get(), window, width, height);
    XSync(display.get(), False);
}

}  // namespace qm::test

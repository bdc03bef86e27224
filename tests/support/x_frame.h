// What the X server shows of a window a window manager may have framed: the frame's rectangle on the
// screen (the visible frame the manager tells, else the top-level window that holds the window, or
// the window itself when nothing frames it), the
// window's own, the usable area the desktop reports, and a watch that sees the frame move. For window
// tests under real window managers; the connections made here are not held up by a manager's server
// grab.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/support/x_display.h"

namespace qm::test {

struct XRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool operator==(XRect const&) const = default;
};
std::ostream& operator<<(std::ostream& out, XRect const& r);

struct XFramedWindow {
    XRect frame;
    XRect window;
    // The frame is another window than the window itself.
    bool framed = false;
    // The frame is mapped and viewable.
    bool viewable = false;
    // Title bar and borders: how far the window lies inside the frame.
    int left() const { return window.x - frame.x; }
    int top() const { return window.y - frame.y; }
};

// A connection that goes on while another client grabs the server. Throws std::runtime_error when
// the display cannot be opened.
XDisplayPtr openUngrabbableDisplay(std::string const& name);

// Nothing when the window is gone.
std::optional<XFramedWindow> framedWindow(Display* display, Window window);

// The screen's size, and the usable area the desktop reports (_NET_WORKAREA of the first desktop),
// the screen when it reports none.
XRect screenRect(Display* display);
XRect workArea(Display* display);

// Watches one window's frame from a connection of its own: any change of the frame's place or size,
// or a new frame, from the moment it starts.
class XFrameWatch {
  public:
    XFrameWatch(std::string const& display, Window window);
    // True once the frame has been seen to change since start.
    bool changed();
    // What it was when watched from, and the last change seen.
    XRect const& from() const { return from_; }
    std::optional<XRect> const& lastSeen() const { return last_; }

  private:
    XDisplayPtr display_;
    Window window_;
    Window top_ = 0;
    XRect from_;
    // The window that holds the frame, as the server's events tell it.
    XRect topFrom_;
    std::optional<XRect> last_;
    bool changed_ = false;
};

}  // namespace qm::test

/*
 * Reads window geometry from the X server. framedWindow climbs the window tree to the top-level
 * window, measures that and the window itself in screen coordinates, and prefers the visible frame
 * the manager states over the measured one. XFrameWatch builds on it: it records a starting frame,
 * then each call of changed() drains the events queued on its own connection and reads the frame
 * again. framedWindow and the watch's constructor swap Xlib's process-wide error handler for one
 * that ignores errors, and put the former one back when done.
 */
#include "tests/support/x_frame.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace qm::test {

namespace {

// The ancestor of `window` that is a child of the root; `window` when it is one itself.
std::optional<Window> topLevelOf(Display* display, Window window) {
    Window const rootWindow = DefaultRootWindow(display);
    Window current = window;
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, current, &root, &parent, &children, &count) == 0)
            return std::nullopt;
        // Only the parent is wanted, but Xlib allocates the child list on each step up, so it is
        // freed each time.
        if (children != nullptr)
            XFree(children);
        // The parent is 0 only when the window asked about is a root itself; without that test the
        // climb would go on with no window.
        if (parent == rootWindow || parent == 0)
            return current;
        current = parent;
    }
}

// Outer rectangle, borders included, of a child of the root.
std::optional<XRect> outerRect(Display* display, Window window, bool* viewable = nullptr) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, window, &a) == 0)
        return std::nullopt;
    if (viewable != nullptr)
        *viewable = a.map_state == IsViewable;
    // The server's width and height leave the border out, while x and y are the border's outer
    // corner: 300x200 with a border of 2 gives 304x204 at the same place.
    return XRect{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

struct Extents {
    int left, right, top, bottom;
};

// _NET_FRAME_EXTENTS of the window; nothing when its manager tells none.
std::optional<Extents> frameExtents(Display* display, Window window) {
    Atom const atom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<Extents> extents;
    if (XGetWindowProperty(display, window, atom, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && count == 4) {
        // Xlib hands out format 32 items as an array of long, even where long has 64 bits, so the
        // data must not be read as 32-bit integers.
        auto const* v = reinterpret_cast<long const*>(data);
        extents = Extents{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    }
    if (data != nullptr)
        XFree(data);
    return extents;
}

// Reports a window gone while it is read instead of ending the test program.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, XRect const& r) {
    return out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

XDisplayPtr openUngrabbableDisplay(std::string const& name) {
    auto display = openXDisplay(name);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor))
        throw std::runtime_error("Display " + name + " has no XTest");
    XTestGrabControl(display.get(), True);
    return display;
}

std::optional<XFramedWindow> framedWindow(Display* display, Window window) {
    auto const previous = XSetErrorHandler(ignoreErrors);
    std::optional<XFramedWindow> result;
    if (auto const top = topLevelOf(display, window)) {
        XFramedWindow seen;
        auto const frame = outerRect(display, *top, &seen.viewable);
        XWindowAttributes a{};
        Window child = 0;
        int x = 0, y = 0;
        // The window's own x and y are relative to its parent, which may be the frame, so its
        // origin is translated to root coordinates instead.
        if (frame && XGetWindowAttributes(display, window, &a) != 0 &&
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0) {
            seen.frame = *frame;
            seen.window = XRect{x, y, a.width, a.height};
            seen.framed = *top != window;
            // A manager whose frame window holds invisible borders to grab tells the visible frame.
            if (seen.framed) {
                if (auto const e = frameExtents(display, window)) {
                    // For example, a 400x300 window at 105,130 with extents left 5, right 5, top
                    // 30, bottom 5 has its visible frame at 100,100 with size 410x335.
                    seen.frame = XRect{x - e->left, y - e->top, a.width + e->left + e->right,
                                       a.height + e->top + e->bottom};
                }
            }
            result = seen;
        }
    }
    // Waits until the server has answered everything sent so far, so that a late error still meets
    // the ignoring handler and not the restored one.
    XSync(display, False);
    XSetErrorHandler(previous);
    return result;
}

XRect screenRect(Display* display) {
    // Asked of the server each time: the connection's own record keeps the size it opened with.
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth);
    return XRect{0, 0, int(width), int(height)};
}

XRect workArea(Display* display) {
    XRect const screen = screenRect(display);
    Atom const atom = XInternAtom(display, "_NET_WORKAREA", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XRect area = screen;
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count == 4) {
        auto const* v = reinterpret_cast<long const*>(data);
        // An area without width or height counts as none reported, and the whole screen stays the
        // answer. With a 30 pixel panel on top of a 1920x1080 screen the property would hold 0,
        // 30, 1920, 1050.
        if (v[2] > 0 && v[3] > 0)
            area = XRect{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    }
    if (data != nullptr)
        XFree(data);
    return area;
}

XFrameWatch::XFrameWatch(std::string const& display, Window window)
    : display_(openUngrabbableDisplay(display)), window_(window) {
    auto const previous = XSetErrorHandler(ignoreErrors);
    top_ = topLevelOf(display_.get(), window_).value_or(window_);
    // A second baseline beside from_: events on top_ tell the rectangle of the holding window,
    // which differs from the visible frame when the manager states extents.
    topFrom_ = outerRect(display_.get(), top_).value_or(XRect{});
    if (auto const seen = framedWindow(display_.get(), window_))
        from_ = seen->frame;
    // The top-level window's events tell its moves and resizes; the window's own tell when it is
    // reparented, unmapped or destroyed. Both selections matter, as a framed window can get a new
    // parent without its old frame moving.
    XSelectInput(display_.get(), top_, StructureNotifyMask);
    XSelectInput(display_.get(), window_, StructureNotifyMask);
    XSync(display_.get(), False);
    XSetErrorHandler(previous);
    // A change between the first read and the selection shows here.
    changed();
}

bool XFrameWatch::changed() {
    // XNextEvent blocks on an empty queue, so it is called only while events are pending.
    while (XPending(display_.get()) > 0) {
        XEvent event;
        XNextEvent(display_.get(), &event);
        if (event.type == ReparentNotify || event.type == UnmapNotify || event.type == DestroyNotify)
            changed_ = true;
        // A move there and back between two reads still shows in the events.
        if (event.type == ConfigureNotify && event.xconfigure.window == top_) {
            auto const& c = event.xconfigure;
            XRect const told{c.x, c.y, c.width + 2 * c.border_width, c.height + 2 * c.border_width};
            // Compared with the start and not with the previous event, so a ConfigureNotify that
            // repeats the starting rectangle is no change.
            if (told != topFrom_) {
                changed_ = true;
            }
        }
    }
    auto const seen = framedWindow(display_.get(), window_);
    // A window that can no longer be read counts as changed; last_ keeps whatever was seen before.
    if (!seen) {
        changed_ = true;
        return true;
    }
    // The second case is a frame that is back at its start although the events told of a change:
    // moved from 100,100 to 150,100 and back, it is stored in last_ as 100,100, so lastSeen() has
    // a value. changed_ is never cleared.
    if (seen->frame != from_ || (changed_ && !last_)) {
        changed_ = true;
        last_ = seen->frame;
    }
    return changed_;
}

}  // namespace qm::test

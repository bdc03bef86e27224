#include "platform/linux/window/x11_frame.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/randr.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace qm {

namespace {

template <typename T>
struct XFreeDeleter {
    void operator()(T* p) const { XFree(p); }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter<T>>;

// Any client may set the property: values are taken as far as an int reaches.
int side(unsigned long v) {
    return static_cast<int>(std::min<unsigned long>(v, INT_MAX));
}

std::optional<FrameExtents> announcedExtents(Display* display, Window window, Atom atom) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, atom, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &raw) != Success) {
        return std::nullopt;
    }
    XPtr<unsigned char> const data(raw);
    if (!data || type != XA_CARDINAL || format != 32 || count < 4) {
        return std::nullopt;
    }
    // Format 32 items travel as longs.
    auto const* v = reinterpret_cast<unsigned long const*>(data.get());
    return FrameExtents{side(v[0]), side(v[2]), side(v[1]), side(v[3])};
}

// `count` items of a CARDINAL list property from item `first`; nothing when it holds fewer.
std::optional<std::vector<long>> cardinals(Display* display, Window window, Atom atom, long first,
                                           long count) {
    Atom type = 0;
    int format = 0;
    unsigned long got = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, atom, first, count, False, XA_CARDINAL, &type, &format, &got,
                           &after, &raw) != Success) {
        return std::nullopt;
    }
    XPtr<unsigned char> const data(raw);
    if (!data || type != XA_CARDINAL || format != 32 || got < static_cast<unsigned long>(count)) {
        return std::nullopt;
    }
    auto const* v = reinterpret_cast<long const*>(data.get());
    return std::vector<long>(v, v + count);
}

// The current desktop's work area; empty when the desktop reports none.
DesktopRect workAreaOf(Display* display, Window root, Atom workArea, Atom currentDesktop) {
    long desktop = 0;
    if (auto const current = cardinals(display, root, currentDesktop, 0, 1)) {
        desktop = std::clamp((*current)[0], 0L, 1L << 20);
    }
    auto area = cardinals(display, root, workArea, desktop * 4, 4);
    if (!area && desktop != 0) {
        area = cardinals(display, root, workArea, 0, 4);
    }
    if (!area) {
        return {};
    }
    auto const value = [](long v) { return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX)); };
    return {value((*area)[0]), value((*area)[1]), value((*area)[2]), value((*area)[3])};
}

// The root's child above the window, or the window itself when it is one.
std::optional<Window> topLevelOf(Display* display, Window window) {
    Window at = window;
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, at, &root, &parent, &children, &count) == 0) {
            return std::nullopt;
        }
        XPtr<Window> const release(children);
        if (parent == 0 || parent == root) {
            return at;
        }
        at = parent;
    }
}

}  // namespace

std::optional<X11Frame> X11Frame::of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    return X11Frame(info.info.x11.display, info.info.x11.window);
}

X11Frame::X11Frame(Display* display, unsigned long window)
    : display_(display),
      window_(window),
      root_(DefaultRootWindow(display)),
      extentsAtom_(XInternAtom(display, "_NET_FRAME_EXTENTS", False)),
      workAreaAtom_(XInternAtom(display, "_NET_WORKAREA", False)),
      currentDesktopAtom_(XInternAtom(display, "_NET_CURRENT_DESKTOP", False)) {
    int opcode = 0, events = 0, errors = 0;
    if (XQueryExtension(display, "RANDR", &opcode, &events, &errors)) {
        randrEvents_ = events;
    }
    // The root tells of a new screen size (RandR) and of a new work area; what SDL selects on it stays.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, root_, &attributes) != 0) {
        XSelectInput(display, root_, attributes.your_event_mask | StructureNotifyMask | PropertyChangeMask);
    }
}

std::optional<ServerFrame> X11Frame::read() const {
    Display* const d = display_;
    // The reads below are many requests: a window manager framing the window between them would
    // have it at its place inside the new frame yet held by none. Nothing changes while they run.
    struct ServerHeld {
        Display* display;
        explicit ServerHeld(Display* d) : display(d) { XGrabServer(d); }
        ~ServerHeld() {
            XUngrabServer(display);
            XFlush(display);
        }
        ServerHeld(ServerHeld const&) = delete;
        ServerHeld& operator=(ServerHeld const&) = delete;
    } const held(d);
    Window const root = DefaultRootWindow(d);
    std::optional<Window> const top = topLevelOf(d, window_);
    XWindowAttributes own{};
    Window child = 0;
    ServerFrame s;
    if (!top || XGetWindowAttributes(d, window_, &own) == 0 ||
        XTranslateCoordinates(d, window_, root, 0, 0, &s.window.x, &s.window.y, &child) == 0) {
        return std::nullopt;
    }
    s.window.width = own.width;
    s.window.height = own.height;
    s.frameWindow = *top != window_ ? *top : 0;
    if (s.frameWindow != 0) {
        Window frameRoot = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (XGetGeometry(d, *top, &frameRoot, &x, &y, &width, &height, &border, &depth) == 0) {
            return std::nullopt;
        }
        using Wide = long long;
        Wide const right = Wide{x} + width + 2 * Wide{border};
        Wide const bottom = Wide{y} + height + 2 * Wide{border};
        auto const clampSide = [](Wide v) { return static_cast<int>(std::clamp<Wide>(v, 0, INT_MAX)); };
        s.frame = {clampSide(Wide{s.window.x} - x), clampSide(Wide{s.window.y} - y),
                   clampSide(right - s.window.x - s.window.width),
                   clampSide(bottom - s.window.y - s.window.height)};
    }
    {
        Window rootAgain = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (XGetGeometry(d, root, &rootAgain, &x, &y, &width, &height, &border, &depth) == 0) {
            return std::nullopt;
        }
        s.root = {0, 0, static_cast<int>(std::min<unsigned>(width, INT_MAX)),
                  static_cast<int>(std::min<unsigned>(height, INT_MAX))};
    }
    s.workArea = workAreaOf(d, root, workAreaAtom_, currentDesktopAtom_);
    {
        Window pointerRoot = 0, pointerChild = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned mask = 0;
        if (XQueryPointer(d, root, &pointerRoot, &pointerChild, &rootX, &rootY, &winX, &winY, &mask) != 0) {
            s.pointerHeld = (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
        }
    }
    // The frame is what the manager draws. Its frame window may hold invisible borders to resize by
    // besides, which the extents it tells leave out; extents larger than the frame window on any side
    // are told ahead of the frame (or left behind by a manager gone), and the frame window is what is
    // there. Where nothing frames the window, the property is all there is.
    std::optional<FrameExtents> const told = announcedExtents(d, window_, extentsAtom_);
    if (s.frameWindow == 0) {
        s.frame = told.value_or(FrameExtents{});
    } else if (told && told->left <= s.frame.left && told->top <= s.frame.top &&
               told->right <= s.frame.right && told->bottom <= s.frame.bottom) {
        s.frame = *told;
    }
    return s;
}

bool X11Frame::concerns(SDL_Event const& event) const {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    XEvent const& x = event.syswm.msg->msg.x11.event;
    switch (x.type) {
        case ConfigureNotify:
            return x.xconfigure.window == window_ || x.xconfigure.window == root_;
        case ReparentNotify:
            return x.xreparent.window == window_;
        case UnmapNotify:
            return x.xunmap.window == window_;
        case PropertyNotify:
            return (x.xproperty.window == window_ && x.xproperty.atom == extentsAtom_) ||
                   (x.xproperty.window == root_ &&
                    (x.xproperty.atom == workAreaAtom_ || x.xproperty.atom == currentDesktopAtom_));
        default:
            return randrEvents_ &&
                   (x.type == *randrEvents_ + RRScreenChangeNotify || x.type == *randrEvents_ + RRNotify);
    }
}

bool X11Frame::reparents(SDL_Event const& event) const {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    // SDL keeps ReparentNotify to itself; the server unmaps a shown window to put it elsewhere.
    XEvent const& x = event.syswm.msg->msg.x11.event;
    return (x.type == ReparentNotify && x.xreparent.window == window_) ||
           (x.type == UnmapNotify && x.xunmap.window == window_);
}

void X11Frame::show() const {
    XMapRaised(display_, window_);
    XFlush(display_);
}

void X11Frame::prepare() const {
    XPtr<XSizeHints> const hints(XAllocSizeHints());
    if (hints) {
        long supplied = 0;
        XGetWMNormalHints(display_, window_, hints.get(), &supplied);
        hints->win_gravity = NorthWestGravity;
        hints->flags |= PWinGravity;
        XSetWMNormalHints(display_, window_, hints.get());
    }
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window_;
    request.xclient.message_type = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display_);
}

void X11Frame::setSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) const {
    XPtr<XSizeHints> const hints(XAllocSizeHints());
    if (!hints) {
        return;
    }
    long supplied = 0;
    XGetWMNormalHints(display_, window_, hints.get(), &supplied);
    hints->min_width = minWidth;
    hints->min_height = minHeight;
    hints->flags |= PMinSize;
    if (maxWidth > 0 && maxHeight > 0) {
        hints->max_width = maxWidth;
        hints->max_height = maxHeight;
        hints->flags |= PMaxSize;
    }
    XSetWMNormalHints(display_, window_, hints.get());
    XFlush(display_);
}

}  // namespace qm

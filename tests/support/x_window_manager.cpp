/*
 * Runs a small reparenting window manager on a thread that alone uses the X connection from the
 * constructor's end to the join. The thread first frames the windows already mapped, then answers
 * map and configure requests until the stop descriptor becomes readable. The caller's side meets
 * it at two places: the announced and released flags under the mutex, and the eventfd the
 * destructor writes to. The place a client is told is read back from the server, not computed, so
 * tellPlace has to follow the move it reports.
 */
#include "tests/support/x_window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/support/x_display.h"

namespace qm::test {

namespace {

// A global because an Xlib error handler gets no user data; the constructor clears it before each
// attempt.
bool anotherManagerRefused = false;

int noteRefusal(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) {
        anotherManagerRefused = true;
    }
    return 0;
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

}  // namespace

struct XFramingWindowManager::State {
    XDisplayPtr display;
    Order order;
    Extents extents;
    Area placeFrom;
    Descriptor stop;
    // Client window -> its frame.
    std::map<Window, Window> frames;

    std::mutex mutex;
    std::condition_variable changed;
    bool announced = false;
    bool released = false;
    std::thread thread;

    void frame(Window client, bool onStartUp);
    void shift(Window client, Window frame, int x, int y);
    void tellPlace(Window client);
    void configure(XConfigureRequestEvent const& request);
    void run();
};

void XFramingWindowManager::State::frame(Window client, bool onStartUp) {
    Display* d = display.get();
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, client, &a) == 0 || a.override_redirect) {
        return;
    }
    int x = a.x;
    int y = a.y;
    // A window mapped at (10, 5) with placeFrom (0, 30) gets its frame at (10, 30); one found on
    // start-up keeps its place.
    if (!onStartUp) {
        x = std::max(x, placeFrom.x);
        y = std::max(y, placeFrom.y);
    }
    Extents const& e = extents;
    Window const f = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, unsigned(a.width + e.left + e.right),
                                         unsigned(a.height + e.top + e.bottom), 0, 0, 0x404040);
    // Once reparented, the client is no longer a child of the root, so its requests reach this
    // connection only if the frame redirects them too.
    XSelectInput(d, f, SubstructureRedirectMask);
    frames[client] = f;
    // Without the save set the client would be destroyed with its frame when the connection
    // closes.
    XAddToSaveSet(d, client);
    if (order == Order::FramesSilently) {
        XReparentWindow(d, client, f, e.left, e.top);
        XMapWindow(d, f);
        XMapWindow(d, client);
        tellPlace(client);
        XSync(d, False);
        return;
    }
    // With the frame at (100, 50), left 4 and top 24, the client stays at (100, 50) on the screen
    // until shift takes it to (104, 74).
    XReparentWindow(d, client, f, 0, 0);
    long const told[4] = {e.left, e.right, e.top, e.bottom};
    XChangeProperty(d, client, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(told), 4);
    XMapWindow(d, f);
    XMapWindow(d, client);
    XClearArea(d, client, 0, 0, 0, 0, True);
    XSync(d, False);
    if (onStartUp) {
        // Blocks the whole thread, so further windows wait unframed. released stays true, so the
        // next one found passes straight through.
        std::unique_lock lock(mutex);
        announced = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
    shift(client, f, e.left, e.top);
}

void XFramingWindowManager::State::shift(Window client, Window, int x, int y) {
    XMoveWindow(display.get(), client, x, y);
    tellPlace(client);
    XSync(display.get(), False);
}

// What a window manager owes a window it moved without the window knowing (its frame moved).
void XFramingWindowManager::State::tellPlace(Window client) {
    Display* d = display.get();
    XWindowAttributes a{};
    Window child = 0;
    XConfigureEvent event{};
    // A synthetic ConfigureNotify carries root coordinates, while a.x and a.y count from the
    // frame.
    if (XGetWindowAttributes(d, client, &a) == 0 ||
        XTranslateCoordinates(d, client, DefaultRootWindow(d), 0, 0, &event.x, &event.y, &child) == 0) {
        return;
    }
    event.type = ConfigureNotify;
    event.display = d;
    event.event = client;
    event.window = client;
    event.width = a.width;
    event.height = a.height;
    event.above = 0;
    XSendEvent(d, client, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&event));
}

void XFramingWindowManager::State::configure(XConfigureRequestEvent const& request) {
    Display* d = display.get();
    auto const found = frames.find(request.window);
    // Not framed: the place and size go through as asked, a stacking request does not.
    if (found == frames.end()) {
        XWindowChanges changes{};
        changes.x = request.x;
        changes.y = request.y;
        changes.width = request.width;
        changes.height = request.height;
        changes.border_width = request.border_width;
        XConfigureWindow(d, request.window, unsigned(request.value_mask & (CWX | CWY | CWWidth | CWHeight)),
                         &changes);
        XSync(d, False);
        return;
    }
    Window const f = found->second;
    if ((request.value_mask & (CWWidth | CWHeight)) != 0) {
        XWindowAttributes a{};
        XGetWindowAttributes(d, request.window, &a);
        // An axis not asked for keeps its size: width 500 alone, on a client 300 high with side
        // extents of 4 each, gives a client of 500 by 300 and a frame 508 wide.
        int const width = (request.value_mask & CWWidth) != 0 ? request.width : a.width;
        int const height = (request.value_mask & CWHeight) != 0 ? request.height : a.height;
        XResizeWindow(d, request.window, unsigned(width), unsigned(height));
        XResizeWindow(d, f, unsigned(width + extents.left + extents.right),
                      unsigned(height + extents.top + extents.bottom));
    }
    if ((request.value_mask & (CWX | CWY)) != 0) {
        XWindowAttributes a{};
        XGetWindowAttributes(d, f, &a);
        XMoveWindow(d, f, (request.value_mask & CWX) != 0 ? request.x : a.x,
                    (request.value_mask & CWY) != 0 ? request.y : a.y);
    }
    tellPlace(request.window);
    XSync(d, False);
}

void XFramingWindowManager::State::run() {
    Display* d = display.get();
    // The windows already there, framed at once.
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable) {
                frame(children[i], true);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    pollfd waits[2] = {{ConnectionNumber(d), POLLIN, 0}, {stop.fd, POLLIN, 0}};
    for (;;) {
        // Drained before poll, because events Xlib has already read into its queue no longer make
        // the socket readable.
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == MapRequest && frames.count(event.xmaprequest.window) == 0) {
                frame(event.xmaprequest.window, false);
            } else if (event.type == MapRequest) {
                XMapWindow(d, event.xmaprequest.window);
            } else if (event.type == ConfigureRequest) {
                configure(event.xconfigurerequest);
            }
        }
        if (poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN) != 0) {
            return;
        }
    }
}

XFramingWindowManager::XFramingWindowManager(std::string const& display, Order order, Extents extents,
                                             Area placeFrom)
    : state_(std::make_unique<State>()) {
    state_->display = openXDisplay(display);
    state_->order = order;
    state_->extents = extents;
    state_->placeFrom = placeFrom;
    Display* d = state_->display.get();
    anotherManagerRefused = false;
    XErrorHandler const previous = XSetErrorHandler(noteRefusal);
    // Only one client may select SubstructureRedirectMask on the root; another gets BadAccess.
    // Errors arrive late, so XSync has to fetch it before the old handler returns.
    XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (anotherManagerRefused) {
        throw std::runtime_error("Another window manager runs on " + display);
    }
    state_->stop.fd = eventfd(0, EFD_CLOEXEC);
    if (state_->stop.fd < 0) {
        throw std::runtime_error("eventfd failed");
    }
    // Started last, since the thread reads the state set above without a lock.
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

// release comes first because the thread may be waiting in frame, where the eventfd cannot wake
// it. The join has to finish before state_ goes, since the thread holds a bare pointer to it.
XFramingWindowManager::~XFramingWindowManager() {
    release();
    std::uint64_t const one = 1;
    if (write(state_->stop.fd, &one, sizeof one) != sizeof one) {
        std::terminate();
    }
    state_->thread.join();
}

bool XFramingWindowManager::waitUntilAnnounced() {
    // Only AnnouncesBeforeShift with a mapped window on start-up sets announced; otherwise this
    // waits the ten seconds and returns false.
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state_->announced; });
}

void XFramingWindowManager::release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
}

}  // namespace qm::test

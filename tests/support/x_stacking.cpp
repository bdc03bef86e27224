/*
 * Shows which top-level window is in front, and gives a test a window to put there. The titles
 * come from the root window's child list, which the server returns in stacking order from the
 * bottom up; isAbove works on such a list alone and needs no connection. The driver's window keeps
 * its own connection open for as long as it lives, because the server removes a client's windows
 * when its connection closes.
 */
#include "tests/support/x_stacking.h"

#include <X11/Xlib.h>

#include <algorithm>

#include "tests/support/x_display.h"

namespace qm::test {
namespace {

std::string titleOf(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr)
        return {};
    // Copied first, because the name is Xlib's memory and is freed on the next line.
    std::string title = name;
    XFree(name);
    return title;
}

}  // namespace

std::vector<std::string> mappedTopLevelTitles(const std::string& displayName) {
    const XDisplayPtr display = openXDisplay(displayName);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<std::string> titles;
    if (XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count) == 0)
        return titles;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display.get(), children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable)
            titles.push_back(titleOf(display.get(), children[i]));
    }
    if (children)
        XFree(children);
    return titles;
}

bool isAbove(const std::vector<std::string>& titles, const std::string& upper, const std::string& lower) {
    // Searching from the back finds the topmost window titled `upper`, as the list runs from
    // bottom to top.
    const auto top = std::find(titles.rbegin(), titles.rend(), upper);
    if (top == titles.rend())
        return false;
    // Nothing titled `lower` between the top and the `upper` window.
    return std::find(titles.rbegin(), top, lower) == top;
}

// Defined here so that the header needs no Xlib types.
struct XDriverWindow::State {
    XDisplayPtr display;
    Window window = 0;
};

XDriverWindow::XDriverWindow(const std::string& display, const std::string& title, int x, int y, int width,
                             int height)
    : state_(new State{openXDisplay(display)}) {
    Display* d = state_->display.get();
    const int screen = DefaultScreen(d);
    state_->window = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, unsigned(width), unsigned(height), 0,
                                         BlackPixel(d, screen), WhitePixel(d, screen));
    // The title is set before the window is mapped, so it is never on the screen without one.
    XStoreName(d, state_->window, title.c_str());
    XMapRaised(d, state_->window);
    // Requests are buffered; the sync returns only once the server has handled them, so a query
    // from another connection does not run ahead of them.
    XSync(d, False);
}

XDriverWindow::~XDriverWindow() {
    // state_ is destroyed after this body, so the connection is still open for the request.
    XDestroyWindow(state_->display.get(), state_->window);
    XSync(state_->display.get(), False);
}

void XDriverWindow::raise() {
    XRaiseWindow(state_->display.get(), state_->window);
    XSync(state_->display.get(), False);
}

}  // namespace qm::test

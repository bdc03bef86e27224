/*
 * Searches the window tree below the root for a title, then reads the match's place, size and size
 * hints, over a connection opened for that one call. The tree is walked recursively because a
 * window manager may have put the titled window inside a frame. The facts are a snapshot: a later
 * move or resize is not seen.
 */
#include "tests/support/x_window_facts.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/x_display.h"

namespace qm::test {
namespace {

bool hasTitle(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr)
        return false;
    const bool same = title == name;
    XFree(name);
    return same;
}

std::optional<Window> findTitled(Display* display, Window parent, const std::string& title) {
    Window root = 0;
    Window parentOfParent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) == 0)
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (hasTitle(display, children[i], title))
            found = children[i];
        else
            found = findTitled(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

}  // namespace

std::optional<XWindowFacts> findXWindow(const std::string& displayName, const std::string& title) {
    const XDisplayPtr display = openXDisplay(displayName);
    const Window root = DefaultRootWindow(display.get());
    const std::optional<Window> window = findTitled(display.get(), root, title);
    if (!window)
        return std::nullopt;
    XWindowFacts facts;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display.get(), *window, &attributes);
    Window child = 0;
    // The attributes' x and y count from the parent, which may be a frame, so the window's origin
    // is translated to the root.
    XTranslateCoordinates(display.get(), *window, root, 0, 0, &facts.x, &facts.y, &child);
    facts.width = attributes.width;
    facts.height = attributes.height;
    XSizeHints hints{};
    long supplied = 0;
    // Without the PMinSize flag the min fields carry no request, so the zeros in facts stay.
    if (XGetWMNormalHints(display.get(), *window, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0) {
        facts.minWidth = hints.min_width;
        facts.minHeight = hints.min_height;
    }
    return facts;
}

}  // namespace qm::test

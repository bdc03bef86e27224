/*
 * Sends fake pointer and key events through one Xlib connection that lives as long as the object,
 * and reads the screen and window places back over the same connection. The input methods end in
 * XSync, so when one returns the server has taken the events, though the program under test may
 * still have to handle them. The server holds the pointer's position and the pressed buttons and
 * keys, so click acts where moveTo left the pointer and each press needs its release. Windows are
 * looked up afresh by title at each call.
 */
#include "tests/support/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace qm::test {

// Also closes the display when the XTestInput constructor throws for want of XTest; null means it
// never opened.
struct XTestInput::Connection {
    Display* display = nullptr;
    ~Connection() {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

namespace {

// The first mapped child of the root window whose name is title; None when there is none.
Window windowTitled(Display* display, std::string const& title) {
    // Looks at direct children only, so a client that a window manager has put in a frame is not
    // found by its own title.
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        XWindowAttributes attributes{};
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && XFetchName(display, children[i], &name) != 0 &&
            name != nullptr) {
            if (title == name)
                found = children[i];
        }
        if (name != nullptr)
            XFree(name);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// A keycode names a key, not its shift level: "a" and "A" normally share one, so a caller wanting
// the capital passes a Shift modifier.
KeyCode keyCode(Display* display, std::string const& name) {
    KeySym const symbol = XStringToKeysym(name.c_str());
    if (symbol == NoSymbol)
        throw std::runtime_error("Unknown key symbol " + name);
    KeyCode const code = XKeysymToKeycode(display, symbol);
    if (code == 0)
        throw std::runtime_error("No key gives " + name);
    return code;
}

}  // namespace

XTestInput::XTestInput(std::string const& displayName) : connection_(std::make_unique<Connection>()) {
    connection_->display = XOpenDisplay(displayName.c_str());
    if (connection_->display == nullptr)
        throw std::runtime_error("Cannot open display " + displayName);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(connection_->display, &eventBase, &errorBase, &major, &minor)) {
        throw std::runtime_error("Display " + displayName + " has no XTest");
    }
}

XTestInput::~XTestInput() = default;

void XTestInput::moveTo(int x, int y) {
    // -1 means the screen the pointer is on, and CurrentTime is 0, here a delay of no
    // milliseconds.
    XTestFakeMotionEvent(connection_->display, -1, x, y, CurrentTime);
    XSync(connection_->display, False);
}

void XTestInput::click(int button) {
    XTestFakeButtonEvent(connection_->display, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(connection_->display, static_cast<unsigned>(button), False, CurrentTime);
    XSync(connection_->display, False);
}

void XTestInput::press(int button) {
    XTestFakeButtonEvent(connection_->display, static_cast<unsigned>(button), True, CurrentTime);
    XSync(connection_->display, False);
}

void XTestInput::release(int button) {
    XTestFakeButtonEvent(connection_->display, static_cast<unsigned>(button), False, CurrentTime);
    XSync(connection_->display, False);
}

// ("q", {"Control_L"}) sends Control_L down, q down, q up, Control_L up.
void XTestInput::pressKey(std::string const& keySymbol, std::vector<std::string> const& modifiers) {
    Display* display = connection_->display;
    for (auto const& modifier : modifiers)
        XTestFakeKeyEvent(display, keyCode(display, modifier), True, CurrentTime);
    KeyCode const code = keyCode(display, keySymbol);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        XTestFakeKeyEvent(display, keyCode(display, *it), False, CurrentTime);
    }
    XSync(display, False);
}

void XTestInput::typeText(std::string const& text) {
    for (char const c : text) {
        // Letters and digits are their own key symbol names, the space is not; a character such as
        // "." is no symbol name either, so keyCode throws on it.
        pressKey(c == ' ' ? std::string("space") : std::string(1, c));
    }
}

std::vector<std::uint32_t> XTestInput::capture(int x, int y, int width, int height) {
    Display* display = connection_->display;
    // The rectangle has to lie on the screen, or the server answers with BadMatch.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        throw std::runtime_error("XGetImage failed");
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // The top byte of the pixel is replaced: 0x00336699 becomes 0xFF336699.
            pixels.push_back(0xFF000000u |
                             (static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu));
        }
    }
    XDestroyImage(image);
    return pixels;
}

std::optional<XTestInput::WindowFrame> XTestInput::findWindow(std::string const& title) {
    Display* display = connection_->display;
    Window const window = windowTitled(display, title);
    XWindowAttributes attributes{};
    if (window == None || XGetWindowAttributes(display, window, &attributes) == 0)
        return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = 0;
    // Gives the corner inside the border, which width and height leave out too.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return WindowFrame{x, y, attributes.width, attributes.height};
}

bool XTestInput::requestClose(std::string const& title) {
    Display* display = connection_->display;
    Window const window = windowTitled(display, title);
    if (window == None)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    // True says the message was sent; the client may still refuse or take its time to close.
    return true;
}

}  // namespace qm::test

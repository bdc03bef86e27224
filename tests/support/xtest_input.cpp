#include "tests/support/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace qm::test {

struct XTestInput::Connection {
    Display* display = nullptr;
    ~Connection() {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

namespace {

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
        pressKey(c == ' ' ? std::string("space") : std::string(1, c));
    }
}

std::vector<std::uint32_t> XTestInput::capture(int x, int y, int width, int height) {
    Display* display = connection_->display;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        throw std::runtime_error("XGetImage failed");
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            pixels.push_back(0xFF000000u |
                             (static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu));
        }
    }
    XDestroyImage(image);
    return pixels;
}

}  // namespace qm::test

/*
 * Opens an X connection owned by the returned pointer, and turns Xlib's null result into an
 * exception that names the display.
 */
#include "tests/support/x_display.h"

#include <stdexcept>

namespace qm::test {

XDisplayPtr openXDisplay(const std::string& name) {
    XDisplayPtr display(XOpenDisplay(name.c_str()));
    if (!display)
        throw std::runtime_error("cannot open display " + name);
    return display;
}

}  // namespace qm::test

// XDisplayPtr: a test's own connection to an X server, closed when it goes.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace qm::test {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using XDisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Throws std::runtime_error when the display cannot be opened.
XDisplayPtr openXDisplay(const std::string& name);

}  // namespace qm::test

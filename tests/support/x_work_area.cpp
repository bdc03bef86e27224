#include "tests/support/x_work_area.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <stdexcept>

namespace qm::test {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

void setWorkArea(const std::string& displayName, long x, long y, long width, long height) {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(displayName.c_str()));
    if (!display)
        throw std::runtime_error("cannot open display " + displayName);
    // Format 32 properties travel as longs.
    const long area[4] = {x, y, width, height};
    XChangeProperty(display.get(), DefaultRootWindow(display.get()),
                    XInternAtom(display.get(), "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
    XSync(display.get(), False);
}

}  // namespace qm::test

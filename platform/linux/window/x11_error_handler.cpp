#include "platform/linux/window/x11_error_handler.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <string>

#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// Runs on whichever thread reads the connection; it may not talk to the server itself.
int logXError(Display*, XErrorEvent* error) {
    char text[160];
    std::snprintf(text, sizeof text, "Ignored X error %u (request %u.%u, resource 0x%lx)",
                  unsigned(error->error_code), unsigned(error->request_code), unsigned(error->minor_code),
                  static_cast<unsigned long>(error->resourceid));
    logWarning(latin1ToWide(text));
    return 0;
}

}  // namespace

void installX11ErrorHandler() {
    XSetErrorHandler(logXError);
}

}  // namespace qm

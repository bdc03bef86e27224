// The process's handler of X protocol errors while SDL drives an X11 display: it logs the error and
// lets the program go on. Xlib's own handler ends the process, and SDL can cause a harmless error
// behind the program's back (a request about a window that the main thread destroyed a moment
// earlier), which would end an installation half done.
#pragma once

namespace qm {

// Puts the handler in place for every display connection of the process (harmless when SDL uses no
// X11 display). SDL's short-lived handlers around single requests still come first while in place.
void installX11ErrorHandler();

}  // namespace qm

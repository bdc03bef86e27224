#include "platform/linux/window/x11_map.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace qm {

bool mapWithoutWaiting(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    // SDL's own show waits for the MapNotify with no limit: a window manager that is starting, dying or
    // busy would hold the whole loop, the window never drawn nor closed.
    XMapRaised(info.info.x11.display, info.info.x11.window);
    XFlush(info.info.x11.display);
    return true;
}

}  // namespace qm

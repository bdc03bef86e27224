#include "platform/linux/window/x11_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace qm {

std::optional<X11Connection> X11Connection::of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    return X11Connection(info.info.x11.display);
}

X11Connection::X11Connection(Display* display) : display_(display), fd_(ConnectionNumber(display)) {}

bool X11Connection::hasEvents() const {
    // Not XEventsQueued(QueuedAlready): a reply read earlier may have brought events into the
    // transport's own queue, which neither Xlib's count nor the socket shows.
    return XPending(display_) > 0;
}

}  // namespace qm

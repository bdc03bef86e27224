// Shows a window on X without waiting for it to appear: a window manager maps it when it will, and the
// server's MapNotify tells SDL that it is shown.
#pragma once

#include <SDL.h>

namespace qm {

// Asks the server to map the window, raised. False where the window is not on X (SDL then shows it).
bool mapWithoutWaiting(SDL_Window* window);

}  // namespace qm

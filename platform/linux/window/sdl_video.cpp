#include "platform/linux/window/sdl_video.h"

#include <stdexcept>
#include <string>

#include <SDL.h>

#include "platform/linux/window/x11_error_handler.h"

namespace qm {

namespace {
std::weak_ptr<SdlVideo>& current() {
    static std::weak_ptr<SdlVideo> video;
    return video;
}
}  // namespace

std::shared_ptr<SdlVideo> SdlVideo::acquire() {
    if (auto video = current().lock()) {
        return video;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Window surfaces go straight to the display server: no GL renderer behind them.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // An installer has no business keeping the screen awake; SDL would inhibit the screen saver at
    // start, over the desktop bus, which also costs the start a bus connection.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Before: SDL's X11 video keeps the handler it finds and puts it back as it shuts down, when closing
    // its connections reads the last errors. After: in place of the one SDL installs, which passes
    // errors on to the handler it found.
    installX11ErrorHandler();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(std::string("Cannot start SDL video: ") + SDL_GetError());
    }
    installX11ErrorHandler();
    auto video = std::make_shared<SdlVideo>(Key{});
    current() = video;
    return video;
}

SdlVideo::~SdlVideo() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Only a full quit releases what SDL keeps besides its subsystems (its desktop bus connection).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
        SDL_Quit();
    }
}

}  // namespace qm

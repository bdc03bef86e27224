/*
 * Answers whether a display exists in two ways: from the environment, which needs no SDL, and from
 * the video driver SDL is running.
 */
#include "platform/linux/window/video_display.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

namespace qm {
namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool displayNamed() {
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

bool videoHasDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL names no driver until its video part is initialised.
    if (driver == nullptr)
        return false;
    const std::string_view name(driver);
    return name != "offscreen" && name != "dummy";
}

}  // namespace qm

/*
 * Each call checks anew whether SDL video runs, and text set before it starts is not carried over
 * to the desktop.
 */
#include "platform/linux/window/sdl_clipboard.h"

#include <SDL.h>

#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

bool videoRuns() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

}  // namespace

std::wstring SdlClipboard::text() {
    if (!videoRuns())
        return withoutVideo_.text();
    if (SDL_HasClipboardText() != SDL_TRUE)
        return {};
    char* utf8 = SDL_GetClipboardText();
    if (utf8 == nullptr)
        return {};
    std::wstring text = utf8ToWide(utf8);
    // SDL allocated the string, so SDL_free releases it, once its wide copy is made.
    SDL_free(utf8);
    return text;
}

bool SdlClipboard::setText(const std::wstring& text) {
    if (!videoRuns())
        return withoutVideo_.setText(text);
    return SDL_SetClipboardText(wideToUtf8(text).c_str()) == 0;
}

}  // namespace qm

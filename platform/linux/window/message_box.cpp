/*
 * Shows an alert through SDL and falls back to text output when there is no display or SDL fails
 * to show the box.
 */
#include "platform/linux/window/message_box.h"

#include <SDL.h>

#include <cstdio>

#include "platform/linux/display_presence.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"
#include "sdk/src/common/util/warning_echo.h"

namespace qm {
namespace {

bool showOnDisplay(const std::string& title, const std::string& text) {
    SDL_MessageBoxButtonData button{};
    // Both flags sit on the only button, so Return and Escape each close the box.
    button.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    button.buttonid = 0;
    button.text = "Ok";
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = title.c_str();
    box.message = text.c_str();
    box.numbuttons = 1;
    box.buttons = &button;
    int pressed = -1;
    // Which button was pressed is dropped: only whether the box could be shown counts, as a false
    // result makes showMessageBox write the text out instead.
    return SDL_ShowMessageBox(&box, &pressed) == 0;
}

}  // namespace

void showMessageBox(const std::wstring& title, const std::wstring& text) {
    const std::string utf8Title = wideToUtf8(title);
    const std::string utf8Text = wideToUtf8(text);
    if (hasDisplay() && showOnDisplay(utf8Title, utf8Text))
        return;
    // While warnings are echoed, the log line below reaches standard error by itself.
    if (!warningsEchoed()) {
        std::fprintf(stderr, "%s\n%s\n", utf8Title.c_str(), utf8Text.c_str());
        std::fflush(stderr);
    }
    logWarning(title + L": " + text);
}

}  // namespace qm

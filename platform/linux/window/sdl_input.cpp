/*
 * Turns one SDL event into calls on the sink, chosen by the event's type. Pointer, wheel and key
 * events are handled in translateSdlInput, while typed text and window events go to helpers. The
 * caller has to bring scale, keyMods and heldButtons up to date before the call, since the code
 * here only reads them; hasKeyFocus is the one field it writes, and it has to last from event to
 * event. Key events carry their own modifiers, but motion and text rely on keyMods.
 */
#include "platform/linux/window/sdl_input.h"

#include <string_view>
#include <unordered_map>

#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// Separate bits, so toolkitModifiers can combine them: Ctrl with Shift gives 8 + 1 = 9.
constexpr std::uint32_t kShift = 1;
constexpr std::uint32_t kControl = 2;
constexpr std::uint32_t kAlt = 4;
constexpr std::uint32_t kCommand = 8;

// Keys other than letters and digits. Ctrl plays Command, whose key has no code; Super plays Control.
std::unordered_map<SDL_Keycode, int> const& keyTable() {
    // Built on the first call and kept. Left and right Shift share a code, as do Return and keypad
    // Enter, so the sink cannot tell them apart by code.
    static const std::unordered_map<SDL_Keycode, int> table = {
        {SDLK_RETURN, 13},     {SDLK_KP_ENTER, 13},   {SDLK_TAB, 9},           {SDLK_SPACE, 32},
        {SDLK_BACKSPACE, 8},   {SDLK_ESCAPE, 27},     {SDLK_DELETE, 46},       {SDLK_HOME, 36},
        {SDLK_END, 35},        {SDLK_PAGEUP, 33},     {SDLK_PAGEDOWN, 34},     {SDLK_LEFT, 37},
        {SDLK_UP, 38},         {SDLK_RIGHT, 39},      {SDLK_DOWN, 40},         {SDLK_EQUALS, 187},
        {SDLK_MINUS, 189},     {SDLK_COMMA, 188},     {SDLK_PERIOD, 190},      {SDLK_LSHIFT, 16},
        {SDLK_RSHIFT, 16},     {SDLK_LGUI, 17},       {SDLK_RGUI, 17},         {SDLK_LALT, 18},
        {SDLK_RALT, 18},       {SDLK_KP_PERIOD, 110}, {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_PLUS, 107},
        {SDLK_KP_DIVIDE, 111}, {SDLK_KP_MINUS, 109},  {SDLK_KP_0, 96},         {SDLK_KP_1, 97},
        {SDLK_KP_2, 98},       {SDLK_KP_3, 99},       {SDLK_KP_4, 100},        {SDLK_KP_5, 101},
        {SDLK_KP_6, 102},      {SDLK_KP_7, 103},      {SDLK_KP_8, 104},        {SDLK_KP_9, 105},
        {SDLK_F1, 112},        {SDLK_F2, 113},        {SDLK_F3, 114},          {SDLK_F4, 115},
        {SDLK_F5, 116},        {SDLK_F6, 117},        {SDLK_F7, 118},          {SDLK_F8, 119},
        {SDLK_F9, 120},        {SDLK_F10, 121},       {SDLK_F11, 122},         {SDLK_F12, 123},
        {SDLK_F13, 124},       {SDLK_F14, 125},       {SDLK_F15, 126},
    };
    return table;
}

// Buttons other than left and right give -1, on which both callers drop the event before the sink
// hears of it.
int mouseButton(std::uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        default:
            return -1;
    }
}

// SDL marks the mouse events it makes from touches with SDL_TOUCH_MOUSEID; those give 1, other
// pointers 0.
int pointerSource(std::uint32_t which) {
    return which == SDL_TOUCH_MOUSEID ? 1 : 0;
}

// Window coordinates become pixels here: at scale 2, the point (100, 50) goes out as (200, 100).
void moveTo(float x, float y, SdlInputState const& state, InputSink& sink) {
    sink.dispatchMouseMoveTo(x * state.scale, y * state.scale);
}

void translateWindowEvent(SDL_WindowEvent const& event, SdlInputState& state, InputSink& sink) {
    switch (event.event) {
        case SDL_WINDOWEVENT_LEAVE:
            // A drag that leaves the window keeps its target.
            if (state.heldButtons == 0) {
                sink.dispatchMouseExit();
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // The flag makes gains and losses alternate for the sink: a repeated gain, or a loss
            // with no gain before it, is dropped.
            if (!state.hasKeyFocus) {
                state.hasKeyFocus = true;
                sink.gainKeyFocus();
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (state.hasKeyFocus) {
                state.hasKeyFocus = false;
                sink.loseKeyFocus();
            }
            break;
        default:
            break;
    }
}

void translateText(std::string_view utf8, SdlInputState const& state, InputSink& sink) {
    // Command shortcuts type nothing.
    if ((toolkitModifiers(state.keyMods) & kCommand) != 0) {
        return;
    }
    // On Linux wchar_t has 32 bits, so each element is a whole code point and no surrogate pairs
    // need joining.
    for (wchar_t const c : utf8ToWide(utf8)) {
        auto const character = static_cast<char32_t>(c);
        if (isDeliverableCharacter(character)) {
            sink.dispatchText(character);
        }
    }
}

}  // namespace

std::uint32_t toolkitModifiers(std::uint16_t sdlMods) {
    std::uint32_t word = 0;
    // SDL's KMOD masks cover the left and right keys together, so either one held sets the bit.
    if ((sdlMods & KMOD_SHIFT) != 0)
        word |= kShift;
    if ((sdlMods & KMOD_GUI) != 0)
        word |= kControl;
    if ((sdlMods & KMOD_ALT) != 0)
        word |= kAlt;
    if ((sdlMods & KMOD_CTRL) != 0)
        word |= kCommand;
    return word;
}

int toolkitKeyCode(SDL_Keycode symbol) {
    // SDL's letter symbols are the lowercase ones, while the codes are those of capitals: SDLK_c
    // gives 'A' + 2 = 67, with or without Shift.
    if (symbol >= SDLK_a && symbol <= SDLK_z) {
        return 'A' + (symbol - SDLK_a);
    }
    if (symbol >= SDLK_0 && symbol <= SDLK_9) {
        return '0' + (symbol - SDLK_0);
    }
    auto const found = keyTable().find(symbol);
    return found == keyTable().end() ? 0 : found->second;
}

bool isDeliverableCharacter(char32_t character) {
    return character != 0 && character != 0xFEFF && (character < 0xE000 || character > 0xF8FF);
}

void translateSdlInput(SDL_Event const& event, SdlInputState& state, InputSink& sink) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            sink.setPointerSource(pointerSource(event.motion.which));
            // SDL's motion event has no modifier field, so they come from the state.
            sink.dispatchModifiers(toolkitModifiers(state.keyMods));
            moveTo(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y), state, sink);
            break;
        case SDL_MOUSEBUTTONDOWN: {
            int const button = mouseButton(event.button.button);
            if (button < 0)
                break;
            sink.setPointerSource(pointerSource(event.button.which));
            // A press can come without a motion before it (a window that appears under the pointer).
            moveTo(static_cast<float>(event.button.x), static_cast<float>(event.button.y), state, sink);
            // The second press of a double click is a press again when nothing takes the double click.
            if (event.button.clicks == 2 && sink.dispatchDoubleClick(button))
                break;
            sink.dispatchMouseDown(button);
            break;
        }
        case SDL_MOUSEBUTTONUP: {
            int const button = mouseButton(event.button.button);
            if (button < 0)
                break;
            sink.setPointerSource(pointerSource(event.button.which));
            sink.dispatchMouseUp(button);
            break;
        }
        case SDL_MOUSEWHEEL:
            // The precise amounts keep the fractions of smooth scrolling. A flipped direction is
            // passed on as a flag, with the amounts left as SDL gives them.
            sink.dispatchWheel(event.wheel.preciseX, event.wheel.preciseY,
                               event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
            break;
        case SDL_KEYDOWN: {
            std::uint32_t const modifiers = toolkitModifiers(event.key.keysym.mod);
            int const key = toolkitKeyCode(event.key.keysym.sym);
            // Modifiers go out before the key, so the sink has the current ones when it handles
            // the press.
            sink.dispatchModifiers(modifiers);
            // A key without a code is dispatched too, as 0. Whatever the sink does not take is
            // offered again through unhandledKeyDown, with the modifiers of this same event.
            if (!sink.dispatchKeyDown(key)) {
                sink.unhandledKeyDown(modifiers, key);
            }
            break;
        }
        case SDL_KEYUP:
            sink.dispatchModifiers(toolkitModifiers(event.key.keysym.mod));
            sink.dispatchKeyUp(toolkitKeyCode(event.key.keysym.sym));
            break;
        case SDL_TEXTINPUT:
            translateText(event.text.text, state, sink);
            break;
        case SDL_WINDOWEVENT:
            translateWindowEvent(event.window, state, sink);
            break;
        default:
            break;
    }
}

}  // namespace qm

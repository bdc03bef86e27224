// Translation of one window's SDL input events into InputSink calls: key codes and modifiers into the
// toolkit's numbering, text into filtered UTF-32, clicks, the wheel, leaving and keyboard focus. A pure
// function of the event and the state it is given; the state is the only thing it changes.
#pragma once

#include <cstdint>

#include <SDL.h>

#include "platform/linux/window/input_sink.h"

namespace qm {

struct SdlInputState {
    // Pixels per window coordinate (the backing scale).
    float scale = 1.0f;
    // SDL's modifier state and held mouse buttons at the time of the event.
    std::uint16_t keyMods = 0;
    std::uint32_t heldButtons = 0;
    // Whether the sink was told that the window holds the keyboard.
    bool hasKeyFocus = false;
};

// Ctrl gives Command (8), Super Control (2), Alt 4, Shift 1.
std::uint32_t toolkitModifiers(std::uint16_t sdlMods);

// Letters and digits by the layout's key symbol, the other keys by table; 0 for keys without a code.
int toolkitKeyCode(SDL_Keycode symbol);

// Whether a typed character goes on to the components: never NUL, the byte-order mark or the
// private-use range U+E000..U+F8FF.
bool isDeliverableCharacter(char32_t character);

void translateSdlInput(SDL_Event const& event, SdlInputState& state, InputSink& sink);

}  // namespace qm

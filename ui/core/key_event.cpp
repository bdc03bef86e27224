/*
 * Builds the four kinds of key event through factories over a private constructor, each passing 0
 * for the fields its kind does not use.
 */
#include "ui/core/key_event.h"

namespace qm {

KeyEvent::KeyEvent(std::int32_t type, KeyModifiers modifiers, std::int32_t key, std::int32_t character)
    : type_(type), modifiers_(modifiers), key_(key), character_(character) {}

KeyEvent KeyEvent::makeModifiers(KeyModifiers modifiers) {
    return KeyEvent(kModifiersChanged, modifiers, 0, 0);
}

KeyEvent KeyEvent::makeKeyDown(KeyModifiers modifiers, std::int32_t key) {
    return KeyEvent(kKeyDown, modifiers, key, 0);
}

KeyEvent KeyEvent::makeKeyUp(KeyModifiers modifiers, std::int32_t key) {
    return KeyEvent(kKeyUp, modifiers, key, 0);
}

// The key stays 0: the event tells what was typed, not which key was pressed.
KeyEvent KeyEvent::makeCharacter(KeyModifiers modifiers, std::int32_t character) {
    return KeyEvent(kCharacter, modifiers, 0, character);
}

}  // namespace qm

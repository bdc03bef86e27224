// KeyEvent: a change of the modifier keys, a key going down or up, or a typed character.
#pragma once

#include <cstdint>

#include "ui/core/key_modifiers.h"
#include "ui/core/ui_event.h"

namespace qm {

struct KeyEvent : UIEvent {
    static constexpr std::int32_t kModifiersChanged = 0;
    static constexpr std::int32_t kKeyDown = 1;
    static constexpr std::int32_t kKeyUp = 2;
    static constexpr std::int32_t kCharacter = 3;

    static KeyEvent makeModifiers(KeyModifiers modifiers);
    static KeyEvent makeKeyDown(KeyModifiers modifiers, std::int32_t key);
    static KeyEvent makeKeyUp(KeyModifiers modifiers, std::int32_t key);
    // character: a UTF-32 code point.
    static KeyEvent makeCharacter(KeyModifiers modifiers, std::int32_t character);

    std::int32_t type() const { return type_; }
    KeyModifiers modifiers() const { return modifiers_; }
    // A key code of key_codes.h; 0 for modifier changes and characters.
    std::int32_t key() const { return key_; }
    // 0 unless the event is a character.
    std::int32_t character() const { return character_; }
    // Every flag of the mask is held.
    bool hasModifiers(std::uint32_t mask) const { return modifiers_.contains(mask); }

  private:
    KeyEvent(std::int32_t type, KeyModifiers modifiers, std::int32_t key, std::int32_t character);

    std::int32_t type_;
    KeyModifiers modifiers_;
    std::int32_t key_;
    std::int32_t character_;
};

}  // namespace qm

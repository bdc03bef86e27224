/*
 * Tests a key event against a shortcut by type, modifiers and key.
 */
#include "ui/core/keyboard_shortcut.h"

namespace qm {

bool KeyboardShortcut::matches(const KeyEvent& event) const {
    return event.type() == KeyEvent::kKeyDown && event.modifiers() == modifiers_ && event.key() == key_;
}

}  // namespace qm

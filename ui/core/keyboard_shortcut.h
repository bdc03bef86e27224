// KeyboardShortcut: a key with the exact set of modifiers that must be held with it, and the standard
// editing and application shortcuts.
#pragma once

#include <cstdint>

#include "ui/core/key_event.h"
#include "ui/core/key_modifiers.h"

namespace qm {

class KeyboardShortcut {
  public:
    constexpr KeyboardShortcut(KeyModifiers modifiers, std::int32_t key) : modifiers_(modifiers), key_(key) {}

    constexpr KeyModifiers modifiers() const { return modifiers_; }
    constexpr std::int32_t key() const { return key_; }

    // A key down of this key with exactly these modifiers: holding one more does not match.
    bool matches(const KeyEvent& event) const;

  private:
    KeyModifiers modifiers_;
    std::int32_t key_;
};

namespace shortcuts {
inline constexpr KeyModifiers kCommand{KeyModifiers::kCommand};
inline constexpr KeyModifiers kCommandShift{KeyModifiers::kCommand | KeyModifiers::kShift};

inline constexpr KeyboardShortcut New{kCommand, 'N'};
inline constexpr KeyboardShortcut Save{kCommand, 'S'};
inline constexpr KeyboardShortcut SaveAs{kCommandShift, 'S'};
inline constexpr KeyboardShortcut Open{kCommand, 'O'};
inline constexpr KeyboardShortcut Find{kCommand, 'F'};
inline constexpr KeyboardShortcut Hide{kCommand, 'H'};
inline constexpr KeyboardShortcut Paste{kCommand, 'V'};
inline constexpr KeyboardShortcut Cut{kCommand, 'X'};
inline constexpr KeyboardShortcut Copy{kCommand, 'C'};
inline constexpr KeyboardShortcut SelectAll{kCommand, 'A'};
inline constexpr KeyboardShortcut Undo{kCommand, 'Z'};
inline constexpr KeyboardShortcut Redo{kCommandShift, 'Z'};
inline constexpr KeyboardShortcut CommandD{kCommand, 'D'};
inline constexpr KeyboardShortcut CommandT{kCommand, 'T'};
inline constexpr KeyboardShortcut Quit{kCommand, 'Q'};
}  // namespace shortcuts

}  // namespace qm

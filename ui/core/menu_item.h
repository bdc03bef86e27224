// MenuItem: one entry of a window's or the application's menu tree: a separator, a command with an
// optional keyboard shortcut, or a submenu. There is no menu bar: a key-down that no component takes
// activates the first item whose shortcut matches it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "ui/core/keyboard_shortcut.h"

namespace qm {

class MenuItem {
  public:
    static constexpr std::int32_t kSeparator = 1;

    std::int32_t kind = 0;
    std::wstring title;
    std::vector<boost::shared_ptr<MenuItem>> items;
    // Only the first shortcut counts; empty: none.
    std::vector<KeyboardShortcut> shortcut;
    EventSlot<> activated;

    void activate() { activated.emit(); }
};

// The first item of the tree (depth first, in order, separators skipped) whose first shortcut is the
// key with exactly these modifiers; null when none.
boost::shared_ptr<MenuItem> findMenuShortcut(MenuItem const& root, KeyModifiers modifiers, std::int32_t key);

}  // namespace qm

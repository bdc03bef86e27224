/*
 * Searches a menu tree for the item that a key press activates, calling itself for each submenu.
 */
#include "ui/core/menu_item.h"

#include "ui/core/key_event.h"

namespace qm {

boost::shared_ptr<MenuItem> findMenuShortcut(MenuItem const& root, KeyModifiers modifiers, std::int32_t key) {
    const KeyEvent event = KeyEvent::makeKeyDown(modifiers, key);
    for (auto const& item : root.items) {
        if (!item || item->kind == MenuItem::kSeparator) {
            continue;
        }
        if (!item->shortcut.empty() && item->shortcut.front().matches(event)) {
            return item;
        }
        // Reached only when the item itself did not match, so a parent wins over its children.
        if (auto found = findMenuShortcut(*item, modifiers, key)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace qm

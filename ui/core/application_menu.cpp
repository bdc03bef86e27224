/*
 * Holds one menu for the whole process and looks up shortcuts in it after the window's own menu.
 * makeApplicationMenu() only builds a menu; it takes effect once passed to setApplicationMenu().
 */
#include "ui/core/application_menu.h"

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/event_loop.h"

namespace qm {

namespace {
// A static inside the function, so it exists from first use, whatever the order in which other
// files' statics start.
boost::shared_ptr<MenuItem>& current() {
    static boost::shared_ptr<MenuItem> menu;
    return menu;
}
}  // namespace

void setApplicationMenu(boost::shared_ptr<MenuItem> menu) {
    current() = std::move(menu);
}

boost::shared_ptr<MenuItem> applicationMenu() {
    return current();
}

boost::shared_ptr<MenuItem> makeApplicationMenu(std::wstring const& processName) {
    auto quit = boost::make_shared<MenuItem>();
    quit->title = L"Quit " + processName;
    quit->shortcut.push_back(shortcuts::Quit);
    quit->activated.connect(quit, [] { stopEventLoop(); });
    auto submenu = boost::make_shared<MenuItem>();
    submenu->title = processName;
    submenu->items.push_back(quit);
    auto bar = boost::make_shared<MenuItem>();
    bar->items.push_back(submenu);
    return bar;
}

bool activateMenuShortcut(MenuItem const* windowMenu, KeyModifiers modifiers, std::int32_t key) {
    boost::shared_ptr<MenuItem> item;
    if (windowMenu != nullptr) {
        item = findMenuShortcut(*windowMenu, modifiers, key);
    }
    if (!item) {
        if (auto app = applicationMenu()) {
            item = findMenuShortcut(*app, modifiers, key);
        }
    }
    if (!item) {
        return false;
    }
    // `item` is an owning pointer, so the item outlives a handler that replaces the menu.
    item->activate();
    return true;
}

}  // namespace qm

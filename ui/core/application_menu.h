// The application's menu: the shortcuts that work in every window, after the window's own menu.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "ui/core/menu_item.h"

namespace qm {

// Main thread only; null removes it.
void setApplicationMenu(boost::shared_ptr<MenuItem> menu);
boost::shared_ptr<MenuItem> applicationMenu();

// The program's menu: one submenu holding "Quit " + the process name with Ctrl+Q (the toolkit's
// Command), which ends the event loop that is running.
boost::shared_ptr<MenuItem> makeApplicationMenu(std::wstring const& processName);

// A key-down that no component took: the first matching item of the window's menu, else of the
// application menu, is activated. Answers whether one was.
bool activateMenuShortcut(MenuItem const* windowMenu, KeyModifiers modifiers, std::int32_t key);

}  // namespace qm

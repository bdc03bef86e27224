// The self-updater's progress window: a borderless window, centred on the screen, that shows the
// updater's status line and a sweeping bar while the check runs. Closing it ends the update phase.
#pragma once

#include <functional>

#include <boost/shared_ptr.hpp>

namespace qm {

class UIWindow;

// Makes an empty platform window; may return null.
using UpdaterWindowFactory = std::function<boost::shared_ptr<UIWindow>()>;

// Fills the updater's window hooks with the progress window, made by makeWindow. When no window
// can be opened (no display), one warning is logged and the check goes on without it. Main thread.
void installUpdaterWindowHooks(UpdaterWindowFactory makeWindow);
// The same with the platform's windows.
void installUpdaterWindowHooks();

}  // namespace qm

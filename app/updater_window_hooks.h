// The self-updater's progress window as the updater sees it: two hooks that the GUI toolkit fills
// in once it exists (open the window around the updater's status line, close it). Until then they
// are empty and the updater runs without a window.
#pragma once

#include <functional>

namespace qm {

class Updater;

struct UpdaterWindowHooks {
    // Called by the updater's window timer when the check has not ended in time.
    std::function<void(Updater&)> open;
    // Called when the check has ended, after open was called.
    std::function<void(Updater&)> close;
};

// The hooks in force; empty ones at start. Main thread.
const UpdaterWindowHooks& updaterWindowHooks();
// Replaces the hooks and returns the previous ones. Main thread.
UpdaterWindowHooks setUpdaterWindowHooks(UpdaterWindowHooks hooks);

}  // namespace qm

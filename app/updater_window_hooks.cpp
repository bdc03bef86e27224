/*
 * Keeps one set of window hooks for the whole program and swaps it as a unit, so callers can
 * restore the previous set.
 */
#include "app/updater_window_hooks.h"

#include <utility>

namespace qm {

namespace {

UpdaterWindowHooks& hooksInForce() {
    static UpdaterWindowHooks hooks;
    return hooks;
}

}  // namespace

const UpdaterWindowHooks& updaterWindowHooks() {
    return hooksInForce();
}

UpdaterWindowHooks setUpdaterWindowHooks(UpdaterWindowHooks hooks) {
    return std::exchange(hooksInForce(), std::move(hooks));
}

}  // namespace qm

/*
 * Opens the repair screen or returns the open one; Done goes straight to showMain, and a repair
 * passes through it in reinstallPlugins, so either way the mode switch removes the screen.
 */
#include <boost/make_shared.hpp>

#include "engine/plugin.h"
#include "frontend/fix_screen.h"
#include "frontend/super_soaker.h"

namespace qm {

boost::shared_ptr<FixScreen> SuperSoaker::showFixScreen() {
    return openScreen<FixScreen>(
        InstallerMode::Fix, [] { return boost::make_shared<FixScreen>(); },
        [this](FixScreen& screen) {
            screen.done.then(eventToken(), this, &SuperSoaker::showMain);
            screen.reinstallRequested.then(eventToken(), this, &SuperSoaker::reinstallPlugins);
        });
}

}  // namespace qm

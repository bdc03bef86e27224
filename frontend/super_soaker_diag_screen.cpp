/*
 * Opens the diagnostics screen or hands back the open one; its Done runs showMain, whose mode
 * switch removes the screen.
 */
#include <boost/make_shared.hpp>

#include "frontend/diag_screen.h"
#include "frontend/super_soaker.h"

namespace qm {

boost::shared_ptr<DiagScreen> SuperSoaker::showDiagScreen() {
    return openScreen<DiagScreen>(
        InstallerMode::Diagnostics, [] { return boost::make_shared<DiagScreen>(); },
        [this](DiagScreen& screen) { screen.done.then(eventToken(), this, &SuperSoaker::showMain); });
}

}  // namespace qm

/*
 * Opens the release choice or returns the open one; a successful updateToRelease switches to
 * Working, which removes the screen, while an engine that cannot be scheduled leaves it open.
 */
#include <boost/make_shared.hpp>

#include "frontend/super_soaker.h"
#include "frontend/update_screen.h"

namespace qm {

boost::shared_ptr<UpdateScreen> SuperSoaker::showUpdateScreen() {
    return openScreen<UpdateScreen>(
        InstallerMode::Update, [] { return boost::make_shared<UpdateScreen>(); },
        [this](UpdateScreen& screen) {
            screen.done.then(eventToken(), this, &SuperSoaker::showMain);
            screen.updateRequested.then(eventToken(), this, &SuperSoaker::updateToRelease);
        });
}

}  // namespace qm

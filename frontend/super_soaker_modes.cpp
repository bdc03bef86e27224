/*
 * Keeps each screen tied to its mode: setMode empties the slots of other modes, screenSlot finds
 * the slot of a mode, and placeScreen fills it. openScreen relies on that order, switching the
 * mode before it places the new screen.
 */
#include <stdexcept>

#include "frontend/main_screen.h"
#include "frontend/super_soaker.h"
#include "ui/core/ui_component.h"

namespace qm {

void SuperSoaker::setMode(InstallerMode mode) {
    for (ScreenSlot* slot :
         {&configurationScreen_, &eulaScreen_, &diagScreen_, &fixScreen_, &updateScreen_}) {
        if (slot->screen && slot->mode != mode) {
            slot->screen->removeFromParent();
            slot->screen.reset();
        }
    }
    if (mode == mode_)
        return;
    // Stored before the event fires, so a handler that calls mode() already sees the new value.
    mode_ = mode;
    modeChanged.emit(mode);
    // Not yet during initUi's first switch.
    if (mainScreen_) {
        if (mode == InstallerMode::SelectInstall)
            mainScreen_->preselectForInstall();
        else
            mainScreen_->clearSelection();
    }
}

SuperSoaker::ScreenSlot& SuperSoaker::screenSlot(InstallerMode mode) {
    for (ScreenSlot* slot :
         {&configurationScreen_, &eulaScreen_, &diagScreen_, &fixScreen_, &updateScreen_}) {
        if (slot->mode == mode)
            return *slot;
    }
    // Modes without a slot, such as Idle or Working, end here, so openScreen and screen() throw
    // for them.
    throw std::logic_error("no screen belongs to installer mode " + std::to_string(int(mode)));
}

void SuperSoaker::placeScreen(ScreenSlot& slot, const boost::shared_ptr<UIComponent>& screen) {
    screen->anchorAll(0);
    slot.screen = screen;
    contentArea_->addChild(screen);
}

}  // namespace qm

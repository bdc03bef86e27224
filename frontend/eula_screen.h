// EulaScreen: the end-user agreement shown before the installer is first used: a title, the whole
// text of the bundle's "EULA.txt" on a scrolling page, and "Accept". There is no way to decline.
#pragma once

#include "sdk/src/common/util/event_slot.h"
#include "ui/core/ui_component.h"

namespace qm {

class EulaScreen : public UIComponent {
  public:
    EventSlot<EulaScreen&> accepted;

    EulaScreen();
    ~EulaScreen() override;

    // The Accept button's handler.
    void accept();
};

}  // namespace qm

// ModalModeEvent: announced up the tree by a pop-up host when its own window opens (modal true) and
// when it goes (modal false), so that the components above it can react.
#pragma once

#include "ui/core/ui_event.h"

namespace qm {

struct ModalModeEvent : UIEvent {
    bool modal = false;
};

}  // namespace qm

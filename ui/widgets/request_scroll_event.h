// RequestScrollEvent: asks the nearest scroller above the sender to scroll by an amount of steps, as
// a wheel would (positive amounts move towards the content's start).
#pragma once

#include "ui/core/ui_event.h"

namespace qm {

struct RequestScrollEvent : UIEvent {
    float amount = 0;
};

}  // namespace qm

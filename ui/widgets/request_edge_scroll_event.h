// RequestEdgeScrollEvent: a point near a scroller's edge (a drag, a selection) asks the nearest
// scroller above the sender to move half a step towards that edge; one request, one move.
#pragma once

#include "ui/core/ui_event.h"
#include "ui/gfx/point.h"

namespace qm {

struct RequestEdgeScrollEvent : UIEvent {
    // In UI coordinates.
    gfx::Point point;
};

}  // namespace qm

/*
 * Builds a mouse event, deriving notLeave from the kind and replacing a null payload with
 * emptyPayload.
 */
#include "ui/core/mouse_event.h"

namespace qm {

// The payload is kept as a plain pointer, so it must outlive the event's use of it.
MouseEvent::MouseEvent(std::int32_t kind, std::int32_t pointerSource, std::int32_t button,
                       KeyModifiers modifiers, const MetaModePayload* payload, gfx::Point position,
                       gfx::Point delta, bool inverted)
    : kind_(kind),
      pointerSource_(pointerSource),
      button_(button),
      notLeave_(kind != kLeave),
      position_(position),
      delta_(delta),
      modifiers_(modifiers),
      inverted_(inverted),
      payload_(payload ? payload : &emptyPayload) {}

}  // namespace qm

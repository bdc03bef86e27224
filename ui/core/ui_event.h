// UIEvent: the head that every event record routed through a component tree starts with. Records are
// made on the sender's stack and handed to the slots by reference.
#pragma once

#include <boost/shared_ptr.hpp>

namespace qm {

class UIComponent;

struct UIEvent {
    // Handlers mark an event handled only when it bubbles; routing never reads it.
    bool bubbles = true;
    // Routing stops once a handler sets this.
    bool handled = false;
    // The component the event was sent to; routing sets it.
    boost::shared_ptr<UIComponent> target;
    // The component whose slot is running; empty while a window-level slot runs.
    boost::shared_ptr<UIComponent> currentTarget;
};

}  // namespace qm

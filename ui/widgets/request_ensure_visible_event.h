// RequestEnsureVisibleEvent: asks the scrollers above the sender to bring a component into view with
// a margin around it. A scroller that holds `limit` lets the request travel on to the next one.
#pragma once

#include <boost/shared_ptr.hpp>

#include "ui/core/ui_event.h"

namespace qm {

class UIComponent;

struct RequestEnsureVisibleEvent : UIEvent {
    boost::shared_ptr<UIComponent> component;
    bool animate = false;
    float margin = 0;
    // May be empty.
    boost::shared_ptr<UIComponent> limit;
};

}  // namespace qm

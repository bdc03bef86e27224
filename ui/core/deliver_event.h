// deliverEvent: hands an event of any other type (a UIEvent subclass such as a modal-mode change or
// a scroll request) to the sender and then each ancestor, through the handlers each keeps for that
// type, until one handles it. No capture phase and no window-level fallback.
#pragma once

#include <type_traits>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "ui/core/ui_component.h"
#include "ui/core/ui_event.h"

namespace qm {

template <class E>
void deliverEvent(const boost::shared_ptr<UIComponent>& sender, E& event) {
    static_assert(std::is_base_of_v<UIEvent, E>, "only UIEvent types are delivered");
    event.target = sender;
    // Fixed before the first handler runs, as for mouse and key events.
    std::vector<UIComponent::Ptr> path;
    for (UIComponent::Ptr at = sender; at; at = at->parent()) {
        path.push_back(at);
    }
    for (const UIComponent::Ptr& at : path) {
        if (event.handled) {
            break;
        }
        event.currentTarget = at;
        at->template eventHandlers<E>().emit(event);
    }
}

}  // namespace qm

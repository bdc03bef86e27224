/*
 * Turns the enter and leave events of one component into a hovered flag, and emits hoverChanged
 * and repaints when the flag flips. Both connections are made under this handler's token, which
 * detach uses to remove them, and the component is held weakly.
 */
#include "ui/core/hover_handler.h"

#include "ui/core/mouse_event.h"
#include "ui/core/ui_component.h"

namespace qm {

HoverHandler::~HoverHandler() {
    // The connected slots capture this, so they must be gone before the handler is.
    HoverHandler::detach();
}

void HoverHandler::attach(const boost::shared_ptr<UIComponent>& component) {
    detach();
    component_ = component;
    if (!component) {
        return;
    }
    const auto token = eventToken();
    for (int kind : {MouseEvent::kEnter, MouseEvent::kLeave}) {
        component->mouseEvents(kind, UIComponent::kBubblePhase).connect(token, [this](MouseEvent& e) {
            onEnterOrLeave(e);
        });
    }
}

void HoverHandler::detach() {
    if (const auto c = component_.lock()) {
        for (int kind : {MouseEvent::kEnter, MouseEvent::kLeave}) {
            c->mouseEvents(kind, UIComponent::kBubblePhase).disconnect(eventToken());
        }
    }
    // Reset without emitting hoverChanged: listeners hear nothing when a hovered component is
    // detached.
    hovered_ = false;
    component_.reset();
}

void HoverHandler::onEnterOrLeave(MouseEvent& event) {
    const auto c = component_.lock();
    if (!c ||
        !(event.target == c || (includeChildren && event.target && event.target->isDescendantOf(c, true)))) {
        return;
    }
    const bool state = event.kind() == MouseEvent::kEnter;
    if (state == hovered_) {
        return;
    }
    hovered_ = state;
    hoverChanged.emit(*c, event);
    c->repaint();
}

}  // namespace qm

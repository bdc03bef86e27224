/*
 * Turns the signals of DragHandler into click events. The constructor connects to the handler's
 * own press, release and hover signals, while attach() and detach() add and remove the one
 * listener placed on the component, for double clicks. These connections share eventToken(), which
 * is how detach() finds the one to remove.
 */
#include "ui/core/click_handler.h"

#include <algorithm>

#include "ui/core/ui_component.h"

namespace qm {

ClickHandler::ClickHandler() {
    buttons.push_back(MouseEvent::kLeft);
    const auto token = eventToken();
    pressed.connect(token, [this](DragHandler&, MouseEvent& event) {
        // Set before the signal, so a listener asking isPressed() gets the new state.
        down_ = true;
        if (const auto c = component()) {
            pressedChanged.emit(*c, event);
            c->repaint();
        }
    });
    released.connect(token, [this](DragHandler&, MouseEvent& event) {
        down_ = false;
        if (const auto c = component()) {
            pressedChanged.emit(*c, event);
            // A release that does not come from a button-up, or comes off the component, ends the
            // press without a click.
            if (isHovered() && event.kind() == MouseEvent::kButtonUp) {
                clicked.emit(*c, event);
            }
            c->repaint();
        }
    });
    const auto hover = [this](DragHandler&, MouseEvent& event) {
        if (const auto c = component()) {
            hoverChanged.emit(*c, event);
        }
    };
    hoverEntered.connect(token, hover);
    hoverLeft.connect(token, hover);
}

ClickHandler::~ClickHandler() {
    ClickHandler::detach();
}

void ClickHandler::attach(const boost::shared_ptr<UIComponent>& component) {
    DragHandler::attach(component);
    if (component) {
        component->mouseEvents(MouseEvent::kDoubleClick, UIComponent::kBubblePhase)
            .connect(eventToken(), [this](MouseEvent& e) { onDoubleClick(e); });
    }
}

void ClickHandler::detach() {
    // Comes before the base detach(), after which the component may no longer be known.
    if (const auto c = component()) {
        c->mouseEvents(MouseEvent::kDoubleClick, UIComponent::kBubblePhase).disconnect(eventToken());
    }
    DragHandler::detach();
}

void ClickHandler::onDoubleClick(MouseEvent& event) {
    if (!acceptsTarget(event) || std::find(buttons.begin(), buttons.end(), event.button()) == buttons.end()) {
        return;
    }
    const auto c = component();
    // Compacts first, so that stale handlers do not count as listeners and mark the event handled.
    doubleClicked.compact();
    if (doubleClicked.handlerCount() > 0) {
        markHandled(event);
    }
    doubleClicked.emit(*c, event);
}

}  // namespace qm

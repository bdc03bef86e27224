/*
 * Runs a small state machine over one component's mouse events. A button-down takes the mouse
 * capture and sets active_, moves then emit dragged, and a button-up, a lost capture or detach
 * ends the press. active_ is cleared before released goes out, so a second ending that arrives
 * meanwhile finds nothing to do. The press, drag and release steps emit their slot first, then
 * call the virtual hook, then mark the event handled. The component is held weakly, so the handler
 * does not keep it alive.
 */
#include "ui/core/drag_handler.h"

#include <algorithm>
#include <cmath>

#include "ui/core/ui.h"
#include "ui/core/ui_component.h"

namespace qm {

namespace {

// Has to list the same kinds that attach connects: detach disconnects only these, and the
// connected lambdas hold a raw this.
constexpr int kSlotKinds[] = {MouseEvent::kMove,  MouseEvent::kButtonDown, MouseEvent::kButtonUp,
                              MouseEvent::kEnter, MouseEvent::kLeave,      MouseEvent::kCaptureLost};

}  // namespace

DragHandler::~DragHandler() {
    // Qualified because a destructor does not reach overrides in derived classes. A press still
    // active here ends with the base onRelease, so a subclass that needs its own has to detach in
    // its own destructor.
    DragHandler::detach();
}

void DragHandler::attach(const boost::shared_ptr<UIComponent>& component) {
    detach();
    component_ = component;
    if (!component) {
        return;
    }
    const auto token = eventToken();
    const auto bubble = [&](int kind) -> EventSlot<MouseEvent&>& {
        return component->mouseEvents(kind, UIComponent::kBubblePhase);
    };
    bubble(MouseEvent::kMove).connect(token, [this](MouseEvent& e) { onMove(e); });
    bubble(MouseEvent::kButtonDown).connect(token, [this](MouseEvent& e) { onButtonDown(e); });
    bubble(MouseEvent::kButtonUp).connect(token, [this](MouseEvent& e) { onButtonUp(e); });
    bubble(MouseEvent::kEnter).connect(token, [this](MouseEvent& e) { onEnter(e); });
    bubble(MouseEvent::kLeave).connect(token, [this](MouseEvent& e) { onLeave(e); });
    bubble(MouseEvent::kCaptureLost).connect(token, [this](MouseEvent& e) { onCaptureLost(e); });
}

void DragHandler::detach() {
    const boost::shared_ptr<UIComponent> component = component_.lock();
    if (active_ && component) {
        const boost::shared_ptr<UI> ui = component->ui();
        // The source says that no pointer ended this press: the handler was taken away.
        MouseEvent lost(MouseEvent::kCaptureLost, MouseEvent::kDetachedDrag, MouseEvent::kNoButton,
                        ui ? ui->modifiers() : KeyModifiers(), &emptyPayload,
                        ui ? ui->mousePosition() : gfx::Point{});
        // This event goes straight to release and not through the component's slots, so its
        // targets are filled in by hand for the listeners.
        lost.target = component;
        lost.currentTarget = component;
        release(lost);
    }
    // Matters when the component has already died: release was skipped, and the press is dropped
    // without a released event.
    active_ = false;
    if (component) {
        for (int kind : kSlotKinds) {
            component->mouseEvents(kind, UIComponent::kBubblePhase).disconnect(eventToken());
        }
    }
    component_.reset();
}

void DragHandler::onPress(MouseEvent&) {}
void DragHandler::onRelease(MouseEvent&) {}
void DragHandler::onDrag(MouseEvent&) {}

bool DragHandler::acceptsTarget(const MouseEvent& event) const {
    const boost::shared_ptr<UIComponent> component = component_.lock();
    if (!component) {
        return false;
    }
    return event.target == component ||
           (includeChildren && event.target && event.target->isDescendantOf(component, true));
}

void DragHandler::markHandled(MouseEvent& event) {
    if (event.bubbles) {
        event.handled = true;
    }
}

void DragHandler::repaintComponent() {
    if (const boost::shared_ptr<UIComponent> component = component_.lock()) {
        component->repaint();
    }
}

bool DragHandler::attachedToUI() const {
    const boost::shared_ptr<UIComponent> component = component_.lock();
    return component && component->isAttached();
}

void DragHandler::onButtonDown(MouseEvent& event) {
    if (event.handled || !acceptsTarget(event) ||
        std::find(buttons.begin(), buttons.end(), event.button()) == buttons.end()) {
        return;
    }
    const boost::shared_ptr<UIComponent> component = component_.lock();
    const boost::shared_ptr<UI> ui = component ? component->ui() : nullptr;
    if (!ui) {
        return;
    }
    ui->setCapture(component, lockCursor);
    active_ = true;
    // Button-up ends the press only for this button.
    pressedButton_ = event.button();
    pressPosition_ = event.position();
    // Reset at the press and not at the release, so released listeners can still ask isDragging
    // whether the pointer passed the threshold.
    dragging_ = false;
    pressed.emit(*this, event);
    onPress(event);
    markHandled(event);
    if (repaintOnPress) {
        repaintComponent();
    }
}

void DragHandler::onMove(MouseEvent& event) {
    if (!acceptsTarget(event) || !attachedToUI() || !active_) {
        return;
    }
    if (!dragging_) {
        const gfx::Point d = event.position() - pressPosition_;
        // Measured from the press position, not from the previous move. With the default threshold
        // of 3, an offset of (3, 0) does not start a drag, while (2, 3), about 3.6, does.
        if (std::hypot(d.x, d.y) > dragThreshold) {
            dragging_ = true;
            dragStarted.emit(*this, event);
        }
    }
    // Sent for moves below the threshold too; a listener that wants only real drags checks
    // isDragging.
    dragged.emit(*this, event);
    onDrag(event);
    markHandled(event);
}

void DragHandler::onButtonUp(MouseEvent& event) {
    if (acceptsTarget(event) && event.button() == pressedButton_) {
        release(event);
    }
}

void DragHandler::release(MouseEvent& event) {
    if (!active_) {
        return;
    }
    active_ = false;
    const boost::shared_ptr<UIComponent> component = component_.lock();
    if (component) {
        if (const boost::shared_ptr<UI> ui = component->ui()) {
            // The capture-lost event this sends finds the press already over.
            ui->releaseCapture();
        }
    }
    released.emit(*this, event);
    onRelease(event);
    markHandled(event);
    if (repaintOnPress) {
        repaintComponent();
    }
    // Cleared last, so that released listeners and onRelease can still read which button was
    // pressed.
    pressedButton_ = MouseEvent::kNoButton;
}

// Ends the press like release but does not call releaseCapture, since the capture is already gone.
void DragHandler::onCaptureLost(MouseEvent& event) {
    if (!acceptsTarget(event) || !attachedToUI() || !active_) {
        return;
    }
    active_ = false;
    released.emit(*this, event);
    onRelease(event);
    markHandled(event);
    pressedButton_ = MouseEvent::kNoButton;
}

void DragHandler::onEnter(MouseEvent& event) {
    // Set before the emit, so listeners that ask isHovered see the new state. Hover events are not
    // checked with acceptsTarget.
    hovered_ = true;
    hoverEntered.emit(*this, event);
    if (repaintOnHover) {
        repaintComponent();
    }
}

void DragHandler::onLeave(MouseEvent& event) {
    hovered_ = false;
    hoverLeft.emit(*this, event);
    if (repaintOnHover) {
        repaintComponent();
    }
}

}  // namespace qm

// DragHandler: turns a component's mouse events into a press, a drag past a threshold and a release,
// capturing the mouse for the press. A widget owns one and attaches it to the component it reads.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "ui/core/mouse_event.h"
#include "ui/gfx/point.h"

namespace qm {

class UIComponent;

class DragHandler : public EventTokenProvider {
  public:
    EventSlot<DragHandler&, MouseEvent&> hoverEntered;
    EventSlot<DragHandler&, MouseEvent&> hoverLeft;
    EventSlot<DragHandler&, MouseEvent&> pressed;
    // The pointer moved farther than dragThreshold while pressed.
    EventSlot<DragHandler&, MouseEvent&> dragStarted;
    // The press ended: button up, capture lost or detach.
    EventSlot<DragHandler&, MouseEvent&> released;
    EventSlot<DragHandler&, MouseEvent&> dragged;

    bool repaintOnPress = false;
    bool repaintOnHover = false;
    // Also accept events whose target is a descendant of the component.
    bool includeChildren = false;
    // Hide the pointer and hold it in place while pressed.
    bool lockCursor = false;
    // Buttons that start a press.
    std::vector<std::int32_t> buttons{MouseEvent::kLeft};
    // Points the pointer must move, strictly more, before dragStarted.
    float dragThreshold = 3.0f;

    DragHandler() = default;
    DragHandler(const DragHandler&) = delete;
    DragHandler& operator=(const DragHandler&) = delete;
    virtual ~DragHandler();

    // Detaches first, then reads the component's bubble-phase mouse events.
    virtual void attach(const boost::shared_ptr<UIComponent>& component);
    // A press in progress ends as a release with a capture-lost event.
    virtual void detach();

    bool isHovered() const { return hovered_; }
    bool isActive() const { return active_; }
    bool isDragging() const { return dragging_; }
    std::int32_t pressedButton() const { return pressedButton_; }
    gfx::Point pressPosition() const { return pressPosition_; }
    boost::shared_ptr<UIComponent> component() const { return component_.lock(); }

  protected:
    // Run inside the gesture steps, after the matching event was emitted.
    virtual void onPress(MouseEvent& event);
    virtual void onRelease(MouseEvent& event);
    virtual void onDrag(MouseEvent& event);

    bool acceptsTarget(const MouseEvent& event) const;
    // Handled only when the event bubbles.
    static void markHandled(MouseEvent& event);
    void repaintComponent();

  private:
    void onButtonDown(MouseEvent& event);
    void onMove(MouseEvent& event);
    void onButtonUp(MouseEvent& event);
    void onCaptureLost(MouseEvent& event);
    void onEnter(MouseEvent& event);
    void onLeave(MouseEvent& event);
    void release(MouseEvent& event);
    // Alive and attached to a UI.
    bool attachedToUI() const;

    bool active_ = false;
    bool hovered_ = false;
    boost::weak_ptr<UIComponent> component_;
    std::int32_t pressedButton_ = MouseEvent::kNoButton;
    bool dragging_ = false;
    gfx::Point pressPosition_;
};

}  // namespace qm

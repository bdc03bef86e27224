// ClickHandler: clicks, double clicks, a pressed state and hover changes of a component, built on
// the press and release of DragHandler.
#pragma once

#include "ui/core/drag_handler.h"

namespace qm {

class ClickHandler : public DragHandler {
  public:
    // A press ended with the button released over the component.
    EventSlot<UIComponent&, MouseEvent&> clicked;
    // With a listener, a double click is handled here, so the UI sends no second press for it.
    EventSlot<UIComponent&, MouseEvent&> doubleClicked;
    EventSlot<UIComponent&, MouseEvent&> pressedChanged;
    // The pointer entered or left the component.
    EventSlot<UIComponent&, MouseEvent&> hoverChanged;

    ClickHandler();
    ~ClickHandler() override;

    void attach(const boost::shared_ptr<UIComponent>& component) override;
    void detach() override;

    bool isPressed() const { return down_; }

  private:
    void onDoubleClick(MouseEvent& event);

    bool down_ = false;
};

}  // namespace qm

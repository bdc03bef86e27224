// HoverHandler: tracks whether the pointer is over a component (by default over any part of its
// subtree).
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/event_token_provider.h"

namespace qm {

class UIComponent;
struct MouseEvent;

class HoverHandler : public EventTokenProvider {
  public:
    EventSlot<UIComponent&, MouseEvent&> hoverChanged;
    // Enter and leave events of descendants count too.
    bool includeChildren = true;

    HoverHandler() = default;
    HoverHandler(const HoverHandler&) = delete;
    HoverHandler& operator=(const HoverHandler&) = delete;
    virtual ~HoverHandler();

    // Detaches first.
    virtual void attach(const boost::shared_ptr<UIComponent>& component);
    virtual void detach();

    bool hovered() const { return hovered_; }
    boost::shared_ptr<UIComponent> component() const { return component_.lock(); }

  private:
    void onEnterOrLeave(MouseEvent& event);

    bool hovered_ = false;
    boost::weak_ptr<UIComponent> component_;
};

}  // namespace qm

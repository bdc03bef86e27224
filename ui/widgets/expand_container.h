// ExpandContainer: grows from zero to the size of its content, or shrinks back, along the height, the
// width or both, with an ease-out curve. Collapsed it has size 0 on its axis and is hidden.
#pragma once

#include <cstdint>

#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "ui/core/ui_component.h"

namespace qm {

class ExpandContainer : public UIComponent {
  public:
    // axis
    static constexpr std::int32_t kAxisHeight = 0;
    static constexpr std::int32_t kAxisWidth = 1;
    static constexpr std::int32_t kAxisBoth = 2;

    EventSlot<ExpandContainer&> expanding;
    // Whenever the size is applied after an expansion has ended, later layouts included.
    EventSlot<ExpandContainer&> expanded;
    EventSlot<ExpandContainer&> collapsing;
    // Whenever the size is applied after a collapse has ended, later layouts included.
    EventSlot<ExpandContainer&> collapsed;

    // Fully expanded from the first tick on.
    ExpandContainer();
    ~ExpandContainer() override;

    void tick() override;
    // The base layout measures the content, then the shown fraction of it is applied.
    void layout() override;

    // Starts an expansion or a collapse; a reversal runs back over the time the interrupted
    // animation had taken. With immediately, jumps to the end at once.
    void setExpanded(bool expand, bool immediately);
    // Sets the fixed size from the content size and the fraction, and the visibility and clipping.
    void applyFraction();

    bool isExpanded() const { return isExpanded_; }
    float fraction() const { return fraction_; }
    std::int32_t axis() const { return axis_; }
    void setAxis(std::int32_t axis);
    float duration() const { return duration_; }
    void setDuration(float seconds) { duration_ = seconds; }
    bool removeWhenDone() const { return removeWhenDone_; }
    void setRemoveWhenDone(bool remove) { removeWhenDone_ = remove; }

  private:
    float progressAt(std::int64_t now) const;

    std::int32_t axis_ = kAxisHeight;
    float fromFraction_ = 0;
    float toFraction_ = 1;
    float duration_ = 0.2f;
    std::int64_t startTime_ = 0;
    float fraction_ = 0;
    // How far the animation had come at the last tick (or start); 0 until the first tick.
    float progress_ = 0;
    bool isExpanded_ = true;
    bool removeWhenDone_ = false;
    // The fixed width and height this container set last; -2 for none.
    float appliedFixedWidth_ = -2;
    float appliedFixedHeight_ = -2;
    EventTokenProvider tokens_;
};

}  // namespace qm

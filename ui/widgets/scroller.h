// Scroller: a clipping viewport onto a longer inner component along one axis. It moves the content
// by its margin on that axis, on the wheel, on scroll requests from components inside it and on calls
// from its owner or its bar; a scroll jumps or runs as a short linear animation. Requests only record
// what is wanted: afterUpdate applies them once the content has been laid out.
#pragma once

#include <cstdint>
#include <optional>

#include <boost/shared_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "ui/core/ui_component.h"
#include "ui/gfx/point.h"
#include "ui/gfx/rect.h"
#include "ui/widgets/orientation.h"

namespace qm {

struct RequestEdgeScrollEvent;
struct RequestEnsureVisibleEvent;
struct RequestScrollEvent;

class Scroller : public UIComponent {
  public:
    // The new offset, whenever the applied (pixel-snapped) position of the content changed.
    EventSlot<float> scrolled;

    // Set with setProperty. A change of orientation lays the scroller out again.
    Orientation orientation;
    // Set with setProperty. The scroller's minimum width (height) follows the content's preferred
    // one, capped at the maximum size: it grows with its content and only then scrolls.
    bool fitWidthToContent = false;
    bool fitHeightToContent = false;
    // Set with setProperty. While the content is longer than the view, it keeps this much room free
    // at its far side across the axis (the right of a vertical scroller), where a bar lies over the
    // edge; a fitting scroller grows by it.
    float barRoom = 0;

    // Pixels per wheel unit and per step of a RequestScrollEvent; an edge scroll moves half of it.
    float scrollStep = 50;
    // Seconds an animated scroll takes; 0 or less applies every scroll at once.
    float animationTime = 0.0375f;
    bool wheelEnabled = true;

    explicit Scroller(Orientation orientation);

    // Screens add their children here and set its alignment across the axis.
    const Ptr& content() const { return content_; }

    // Offsets are the content's margin on the axis: 0 shows its start, negative values scroll
    // towards its end. Clamped when applied.
    void setScrollOffset(bool animate, float offset);
    // Brings a position on the axis into view; always animated when animation is on.
    void setScrollPosition(bool animate, float position);
    // Brings a rectangle in content coordinates into view, its start first when it is too long.
    void scrollTo(bool animate, const gfx::Rect& rect);
    // Brings a component into view with margin around it, once it has been laid out.
    void ensureVisible(const Ptr& component, bool animate, float margin);

    float targetOffset() const { return targetOffset_; }
    // Viewport length minus content length, as of the last application.
    float minOffset() const { return minOffset_; }
    bool isVertical() const { return orientation == Orientation::Vertical; }

    void tick() override;
    void update(const ChangeSet& changes) override;
    void afterUpdate() override;
    virtual void onWheel(MouseEvent& event);

  private:
    struct PendingEnsureVisible {
        Ptr component;
        bool animate;
        float margin;
    };
    struct PendingReveal {
        gfx::Rect rect;
        bool animate;
    };

    void onRequestScroll(RequestScrollEvent& event);
    void onRequestEdgeScroll(RequestEdgeScrollEvent& event);
    void onRequestEnsureVisible(RequestEnsureVisibleEvent& event);
    void onContentChanged();
    // Moves the target by amount, to be applied with animation when that is on.
    void scrollBy(float amount);
    void markDirty(bool animate);
    void reveal(const gfx::Rect& rect, bool animate);
    void applyEdgeScroll(gfx::Point point);
    // Snaps, anchors the content and announces a changed position; leaves the target alone.
    void applyPosition(float position);
    float clampOffset(float offset) const;
    float contentOffset() const;
    // Gives the content its bar room, or takes it back, as the lengths of now ask.
    void keepBarRoom();
    float length(const UIComponent& component) const;

    Ptr content_;
    std::optional<PendingEnsureVisible> pendingEnsureVisible_;
    std::optional<gfx::Point> pendingEdgeScroll_;
    std::optional<PendingReveal> pendingReveal_;
    bool contentChanged_ = false;
    // The room the content keeps for the bar now.
    float keptBarRoom_ = 0;
    float startOffset_ = 0;
    float targetOffset_ = 0;
    std::int64_t animationStart_ = 0;
    bool scrollDirty_ = false;
    bool animated_ = false;
    float minOffset_ = 0;
    // The snapped position last applied, to announce only real moves.
    float appliedPosition_ = 0;
    // Handlers on the scroller's own slots and on its content live as long as the scroller.
    boost::shared_ptr<const int> handlerToken_;
};

}  // namespace qm

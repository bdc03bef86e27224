#include "ui/widgets/scroller.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/clock.h"
#include "ui/core/mouse_event.h"
#include "ui/widgets/request_edge_scroll_event.h"
#include "ui/widgets/request_ensure_visible_event.h"
#include "ui/widgets/request_scroll_event.h"

namespace qm {

namespace {

// Width of the band along each edge where an edge request scrolls, as a share of the length.
constexpr float kEdgeZoneShare = 0.125f;
constexpr float kEdgeZoneMax = 60;

void markHandled(UIEvent& event) {
    if (event.bubbles) {
        event.handled = true;
    }
}

}  // namespace

Scroller::Scroller(Orientation orientation)
    : orientation(orientation),
      content_(boost::make_shared<UIComponent>()),
      handlerToken_(boost::make_shared<const int>(0)) {
    content_->setMouseEnabled(false);
    addChild(content_);
    content_->resized.then(handlerToken_, this, &Scroller::onContentChanged);
    content_->onChange(changeKeys::layout).then(handlerToken_, this, &Scroller::onContentChanged);

    mouseEvents(MouseEvent::kWheel, kBubblePhase).then(handlerToken_, this, &Scroller::onWheel);
    // A resize re-applies the position (or the running animation's step) in the new size.
    resized.then(handlerToken_, this, &Scroller::tick);
    setPayloadFiltered(false);
    setClipContent(true);
    eventHandlers<RequestEnsureVisibleEvent>().then(handlerToken_, this, &Scroller::onRequestEnsureVisible);
    eventHandlers<RequestScrollEvent>().then(handlerToken_, this, &Scroller::onRequestScroll);
    eventHandlers<RequestEdgeScrollEvent>().then(handlerToken_, this, &Scroller::onRequestEdgeScroll);
}

void Scroller::setScrollOffset(bool animate, float offset) {
    targetOffset_ = offset;
    markDirty(animate);
}

void Scroller::setScrollPosition(bool, float position) {
    const gfx::Rect at =
        isVertical() ? gfx::Rect::makeXYWH(0, position, 0, 0) : gfx::Rect::makeXYWH(position, 0, 0, 0);
    pendingReveal_ = PendingReveal{at, true};
    invalidate(changeKeys::scroll);
}

void Scroller::scrollTo(bool animate, const gfx::Rect& rect) {
    pendingReveal_ = PendingReveal{rect, animate};
    invalidate(changeKeys::scroll);
}

void Scroller::ensureVisible(const Ptr& component, bool animate, float margin) {
    pendingEnsureVisible_ = PendingEnsureVisible{component, animate, margin};
    invalidate(changeKeys::scroll);
}

void Scroller::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    if (changes.contains(changeKeys::bounds)) {
        requestTick();
    }
    if (changes.contains(&orientation)) {
        invalidate(changeKeys::layout);
    }
    if (changes.contains(&barRoom)) {
        invalidate(changeKeys::scroll);
    }
    if (changes.contains(&fitHeightToContent) || changes.contains(&fitWidthToContent)) {
        setMinSize(0, 0);
        contentChanged_ = true;
    }
    // A fitting scroller's minimum is capped by its maximum: a new maximum fits it again.
    if (changes.contains(&maxSize()) && (fitHeightToContent || fitWidthToContent)) {
        contentChanged_ = true;
    }
}

void Scroller::onWheel(MouseEvent& event) {
    if (!wheelEnabled) {
        return;
    }
    scrollBy(event.delta().y);
    markHandled(event);
}

void Scroller::onRequestScroll(RequestScrollEvent& event) {
    scrollBy(event.amount);
    markHandled(event);
}

void Scroller::onRequestEdgeScroll(RequestEdgeScrollEvent& event) {
    pendingEdgeScroll_ = event.point;
    invalidate(changeKeys::scroll);
    markHandled(event);
}

void Scroller::onRequestEnsureVisible(RequestEnsureVisibleEvent& event) {
    // The limit belongs to a scroller further in: this one leaves the request to those outside it.
    if (event.limit && event.limit->isDescendantOf(this, false)) {
        return;
    }
    pendingEnsureVisible_ = PendingEnsureVisible{event.component, event.animate, event.margin};
    invalidate(changeKeys::scroll);
    markHandled(event);
}

void Scroller::onContentChanged() {
    contentChanged_ = true;
    invalidate(changeKeys::scroll);
}

void Scroller::scrollBy(float amount) {
    targetOffset_ += amount * scrollStep;
    markDirty(true);
}

void Scroller::markDirty(bool animate) {
    animated_ = animate && animationTime > 0;
    scrollDirty_ = true;
    invalidate(changeKeys::scroll);
}

void Scroller::reveal(const gfx::Rect& rect, bool animate) {
    const float lo = isVertical() ? rect.top : rect.left;
    const float hi = isVertical() ? rect.bottom : rect.right;
    const float v = length(*this);
    const float before = targetOffset_;
    // The end edge first, then the start edge, so that the start wins for a long rectangle.
    for (const float edge : {hi, lo}) {
        if (targetOffset_ + edge < 0) {
            targetOffset_ = -edge;
        } else if (targetOffset_ + edge > v) {
            targetOffset_ = v - edge;
        }
    }
    if (targetOffset_ != before) {
        markDirty(animate);
    }
}

void Scroller::applyEdgeScroll(gfx::Point point) {
    const gfx::Point local = fromWindow(point);
    const float c = isVertical() ? local.y : local.x;
    const float s = length(*this);
    const float zone = std::min(std::max(kEdgeZoneShare * s, 0.0f), kEdgeZoneMax);
    if (c < zone) {
        targetOffset_ += 0.5f * scrollStep;
    } else if (c > s - zone) {
        targetOffset_ -= 0.5f * scrollStep;
    } else {
        return;
    }
    markDirty(true);
}

void Scroller::afterUpdate() {
    UIComponent::afterUpdate();
    keepBarRoom();
    if (contentChanged_) {
        const gfx::Size maximum = maxSize();
        const gfx::Size preferred = content_->preferredSize(true);
        // The bar's room is beside the content, not in it.
        const float acrossRoom = keptBarRoom_;
        if (fitWidthToContent) {
            setMinWidth(std::min(maximum.width, preferred.width + (isVertical() ? acrossRoom : 0)));
        }
        if (fitHeightToContent) {
            setMinHeight(std::min(maximum.height, preferred.height + (isVertical() ? 0 : acrossRoom)));
        }
        scrollDirty_ = true;
        contentChanged_ = false;
    }
    if (pendingReveal_) {
        const PendingReveal wanted = *std::exchange(pendingReveal_, std::nullopt);
        reveal(wanted.rect, wanted.animate);
    }
    if (pendingEdgeScroll_) {
        const gfx::Point point = *std::exchange(pendingEdgeScroll_, std::nullopt);
        applyEdgeScroll(point);
    }
    if (pendingEnsureVisible_) {
        const PendingEnsureVisible wanted = *std::exchange(pendingEnsureVisible_, std::nullopt);
        if (wanted.component) {
            gfx::Rect rect = wanted.component->windowRect();
            const gfx::Rect origin = content_->windowRect();
            rect.offset(-origin.left, -origin.top);
            reveal(rect.makeOutset(wanted.margin, wanted.margin), wanted.animate);
        }
    }
    if (!scrollDirty_) {
        return;
    }
    scrollDirty_ = false;
    startOffset_ = contentOffset();
    minOffset_ = length(*this) - length(*content_);
    if (animated_) {
        animationStart_ = currentTimeMillis();
        requestTick();
        return;
    }
    applyPosition(clampOffset(targetOffset_));
    targetOffset_ = startOffset_ = contentOffset();
}

void Scroller::tick() {
    // A viewport that grew since the last application leaves less to scroll: the end is taken from
    // the lengths of now, or the offset would stay past the content's end.
    minOffset_ = length(*this) - length(*content_);
    // Without animation the step is complete at once: dividing by the time would give 0 / 0 on the
    // tick that every resize runs.
    float t = 1;
    if (animationTime > 0) {
        t = std::max(0.0f, float(currentTimeMillis() - animationStart_) * 0.001f / animationTime);
    }
    if (t >= 1) {
        applyPosition(clampOffset(targetOffset_));
        targetOffset_ = contentOffset();
        return;
    }
    const float v = startOffset_ + (targetOffset_ - startOffset_) * t;
    applyPosition(clampOffset(v));
    if (minOffset_ > v || std::max(minOffset_, v) > 0) {
        targetOffset_ = contentOffset();
    } else {
        requestTick();
    }
}

void Scroller::keepBarRoom() {
    // The bar's own rule: content no longer than the view fits, and the bar shows no thumb.
    const float room = length(*content_) > length(*this) ? barRoom : 0;
    if (room == keptBarRoom_) {
        return;
    }
    keptBarRoom_ = room;
    // Narrower, the content can only grow longer: the room, once given, stays while it scrolls.
    const Edges m = content_->margin();
    if (isVertical()) {
        content_->setMargin(m.top, room, m.bottom, m.left);
    } else {
        content_->setMargin(m.top, m.right, room, m.left);
    }
    contentChanged_ = true;
}

void Scroller::applyPosition(float position) {
    const float scale = uiScale();
    const float snapped = std::floor(position * scale + 0.5f) / scale;
    if (isVertical()) {
        content_->anchorTop(snapped);
    } else {
        content_->anchorLeft(snapped);
    }
    if (snapped != appliedPosition_) {
        appliedPosition_ = snapped;
        scrolled.emit(position);
    }
}

float Scroller::clampOffset(float offset) const {
    return std::min(0.0f, std::max(minOffset_, offset));
}

float Scroller::contentOffset() const {
    return isVertical() ? content_->margin().top : content_->margin().left;
}

float Scroller::length(const UIComponent& component) const {
    return isVertical() ? component.size().height : component.size().width;
}

}  // namespace qm

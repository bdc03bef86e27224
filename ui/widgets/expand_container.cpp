/*
 * Animates a fixed size between nothing and the size of the content. setExpanded swaps the two end
 * fractions and shifts the start time; tick turns the clock into an eased fraction, and
 * applyFraction turns that into size, visibility and clipping. Layouts reapply the fraction of the
 * last tick and so don't advance the animation. Ticks are requested until progress_ reaches 1,
 * when the end event goes out.
 */
#include "ui/widgets/expand_container.h"

#include <algorithm>
#include <cmath>

#include "sdk/src/common/util/clock.h"
#include "ui/widgets/animation_millis.h"

namespace qm {

namespace {

float roundHalfUp(float x) {
    return std::floor(x + 0.5f);
}

}  // namespace

// The start lies in the past so that the first tick ends the opening run; until then fraction_ is
// 0 and a layout leaves the container hidden.
ExpandContainer::ExpandContainer() : startTime_(currentTimeMillis() - animationMillis(0.2f, 1)) {
    setClipContent(true);
    requestTick();
    onChange(&axis_).then(tokens_.eventToken(), this, &ExpandContainer::applyFraction);
}

ExpandContainer::~ExpandContainer() = default;

void ExpandContainer::setAxis(std::int32_t axis) {
    setProperty(axis_, axis);
}

float ExpandContainer::progressAt(std::int64_t now) const {
    return duration_ > 0 ? std::min(float(now - startTime_) * 0.001f / duration_, 1.0f) : 1.0f;
}

void ExpandContainer::tick() {
    progress_ = progressAt(currentTimeMillis());
    // Quartic ease-out: halfway through the time, 1 - 0.5^4 = 0.9375 of the way is done.
    const float e = std::clamp(1 - std::pow(1 - progress_, 4.0f), 0.0f, 1.0f);
    fraction_ = (1 - e) * fromFraction_ + e * toFraction_;
    applyFraction();
}

void ExpandContainer::layout() {
    UIComponent::layout();
    applyFraction();
}

void ExpandContainer::applyFraction() {
    setVisibility(fraction_ == 0 ? kHidden : kVisible);
    const bool clip = fraction_ != 1;
    if (clipContent() != clip) {
        setClipContent(clip);
        repaint();
    }
    const gfx::Size content = contentSize();
    switch (axis_) {
        case kAxisBoth:
            setFixedSize(roundHalfUp(content.width * fraction_), roundHalfUp(content.height * fraction_));
            appliedFixedWidth_ = fixedSize().width;
            appliedFixedHeight_ = fixedSize().height;
            break;
        case kAxisWidth:
            // A fixed height is cleared only when this container set it.
            if (fixedSize().height == appliedFixedHeight_) {
                clearFixedHeight();
            }
            setFixedWidth(roundHalfUp(content.width * fraction_));
            appliedFixedWidth_ = fixedSize().width;
            appliedFixedHeight_ = -2;
            break;
        default:
            if (fixedSize().width == appliedFixedWidth_) {
                clearFixedWidth();
            }
            setFixedHeight(roundHalfUp(content.height * fraction_));
            appliedFixedWidth_ = -2;
            appliedFixedHeight_ = fixedSize().height;
            break;
    }
    // Ended only once the last tick applied the end: a fresh reading of the clock could be past the
    // end while the fraction applied falls short of it, and no tick would follow.
    if (progress_ < 1) {
        requestTick();
        return;
    }
    (isExpanded_ ? expanded : collapsed).emit(*this);
    // Read after the event, so a handler can still change it; it applies to the end of an
    // expansion as well as a collapse.
    if (removeWhenDone_) {
        removeFromParent();
    }
}

void ExpandContainer::setExpanded(bool expand, bool immediately) {
    const std::int64_t now = currentTimeMillis();
    if (expand != isExpanded_) {
        std::swap(fromFraction_, toFraction_);
        const std::int64_t ms = animationMillis(duration_);
        const std::int64_t elapsed = now - startTime_;
        // If 50 of 200 ms had passed, the start is put 150 ms back and the reversal takes 50 ms.
        // After a finished run, min gives 200, so the start is now and the full time runs.
        startTime_ = now - ms + std::min(elapsed, ms);
        // Replaces the finished run's 1; otherwise a layout before the next tick would emit the
        // new direction's end event early.
        progress_ = progressAt(now);
        requestTick();
        isExpanded_ = expand;
        (expand ? expanding : collapsing).emit(*this);
    }
    if (immediately) {
        startTime_ = now - animationMillis(duration_, 1);
        tick();
    }
}

}  // namespace qm

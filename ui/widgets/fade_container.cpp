/*
 * Computes the opacity from the clock on demand and shows it as the alpha of the layer paint.
 * setOpacity records the ends, length and start of a fade; ticks then follow until the length has
 * passed, and the last one removes or collapses the container if asked.
 */
#include "ui/widgets/fade_container.h"

#include <algorithm>
#include <cmath>

#include "sdk/src/common/util/clock.h"
#include "ui/widgets/animation_millis.h"

namespace qm {

namespace {

// trunc(opacity x 255), kept inside a byte for targets outside 0..1.
std::uint8_t alphaOf(float opacity) {
    return std::uint8_t(std::clamp(std::trunc(opacity * 255.0f), 0.0f, 255.0f));
}

}  // namespace

// Ticks at once so that the layer paint is already transparent before anything is drawn.
FadeContainer::FadeContainer() : startTime_(currentTimeMillis()) {
    tick();
}

float FadeContainer::opacityAt(std::int64_t now) const {
    const float d = duration_ > 0 ? delay_ / duration_ : -1.0f;
    float p = 1;
    if (fadeLength_ > 0) {
        p = std::min(float(now - startTime_) * 0.001f / fadeLength_, 1.0f);
    }
    // Holds still during the delay, then moves linearly over the duration.
    if (d >= 0) {
        // With a duration of 0.2 and a delay of 0.1, d is 0.5 and the fade lasts 0.3 s: p is 0 up
        // to 0.1 s, 0.5 at 0.2 s and 1 at 0.3 s.
        p = std::max(p * (1 + d) - d, 0.0f);
    }
    p = std::clamp(p, 0.0f, 1.0f);
    return (1 - p) * fromOpacity_ + p * toOpacity_;
}

float FadeContainer::opacity() const {
    return opacityAt(currentTimeMillis());
}

void FadeContainer::setDuration(float seconds) {
    setProperty(duration_, seconds);
}

void FadeContainer::tick() {
    const std::int64_t now = currentTimeMillis();
    const float current = opacityAt(now);
    if (current < 1) {
        const std::uint8_t alpha = alphaOf(current);
        if (!hasLayerPaint() || layerPaint().alpha() != alpha) {
            gfx::Paint paint;
            paint.setAlpha(alpha);
            setLayerPaint(paint);
        }
    } else if (hasLayerPaint()) {
        clearLayerPaint();
    }
    // Uses the same clock reading as the opacity above, so the end actions can't run before the
    // end of the fade has been applied.
    if (fadeLength_ > 0 && float(now - startTime_) * 0.001f < fadeLength_) {
        requestTick();
        return;
    }
    if (removeWhenDone_) {
        removeFromParent();
    } else if (hideWhenDone_) {
        hideWhenDone_ = false;
        setVisibility(kCollapsed);
    }
}

void FadeContainer::setOpacity(float target, bool immediately) {
    const std::int64_t now = currentTimeMillis();
    // A NaN target counts as different.
    if (!(target == toOpacity_)) {
        // Must come before the assignments below, because opacityAt reads the fields they
        // overwrite. A fade turned round halfway from 0 to 1 thus starts at 0.5.
        fromOpacity_ = opacityAt(now);
        toOpacity_ = target;
        fadeLength_ = duration_ + delay_;
        startTime_ = now;
        requestTick();
    }
    if (immediately) {
        jumpToEnd(now);
    }
}

void FadeContainer::fadeOutAndRemove() {
    removeWhenDone_ = true;
    setOpacity(0, false);
    // Already fading to 0 (or transparent at rest): the tick still runs the end actions.
    requestTick();
}

void FadeContainer::finish() {
    jumpToEnd(currentTimeMillis());
}

void FadeContainer::jumpToEnd(std::int64_t now) {
    startTime_ = now - animationMillis(fadeLength_, 1);
    tick();
}

}  // namespace qm

/*
 * Pure arithmetic on lengths along one axis: one function turns a scroll position into a thumb,
 * the other turns thumb movement back into scrolling.
 */
#include "ui/widgets/scroll_thumb.h"

#include <algorithm>

namespace qm {

ScrollThumb ScrollThumb::of(float bar, float viewport, float extent, float scrolled, float minLength) {
    bar = std::max(bar, 0.0f);
    if (viewport <= 0 || extent <= viewport)
        return {0, bar, 0};
    // With bar 100, viewport 200, extent 1000 and minLength 22, the proportional 20 is raised to
    // 22, leaving a travel of 78.
    const float shortest = std::min(minLength, bar / 2);
    const float length = std::max(bar * viewport / extent, shortest);
    const float travel = bar - length;
    return {std::clamp(travel * scrolled / (extent - viewport), 0.0f, travel), length, travel};
}

float ScrollThumb::scrollPerPixel(float viewport, float extent) const {
    return travel > 0 && extent > viewport ? (extent - viewport) / travel : 0;
}

}  // namespace qm

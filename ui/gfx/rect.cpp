/*
 * Computes bounds, overlaps, unions and whole-pixel roundings of float rectangles. Both rounding
 * methods pass through saturate(), so coordinates beyond the int32 range stop at its ends. The
 * make methods return a new rectangle, while offset, intersect and join change the one they are
 * called on.
 */
#include "ui/gfx/rect.h"

#include <algorithm>

#include "ui/gfx/edge_rect_ops.h"
#include <cmath>
#include <limits>

namespace qm::gfx {

namespace {

std::int32_t saturate(double v) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // clamp would pass NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(v)) {
        return 0;
    }
    return std::int32_t(std::clamp(v, lo, hi));
}

}  // namespace

Rect Rect::bounds(const Point* points, int count) {
    if (count <= 0) {
        return {};
    }
    // Starting from the first point rather than from zeros keeps the origin out of the result. A
    // single point gives a zero-size rectangle, which isEmpty() reports as empty.
    Rect r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < count; ++i) {
        r.left = std::min(r.left, points[i].x);
        r.top = std::min(r.top, points[i].y);
        r.right = std::max(r.right, points[i].x);
        r.bottom = std::max(r.bottom, points[i].y);
    }
    return r;
}

bool Rect::isFinite() const {
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
}

bool Rect::intersects(const Rect& other) const {
    Rect r = *this;
    return r.intersect(other);
}

bool Rect::intersect(const Rect& other) { return detail::intersectEdges(*this, other); }

void Rect::join(const Rect& other) { detail::joinEdges(*this, other); }

void Rect::offset(float dx, float dy) {
    left += dx;
    top += dy;
    right += dx;
    bottom += dy;
}

Rect Rect::makeOffset(float dx, float dy) const {
    Rect r = *this;
    r.offset(dx, dy);
    return r;
}

Rect Rect::makeSorted() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

IRect Rect::roundOut() const {
    return {saturate(std::floor(double(left))), saturate(std::floor(double(top))),
            saturate(std::ceil(double(right))), saturate(std::ceil(double(bottom)))};
}

IRect Rect::round() const {
    // Halves go up: 2.5 gives 3 and -2.5 gives -2. In float, 8388609 + 0.5 would already round to
    // 8388610; double keeps the sum exact.
    return {saturate(std::floor(double(left) + 0.5)), saturate(std::floor(double(top) + 0.5)),
            saturate(std::floor(double(right) + 0.5)), saturate(std::floor(double(bottom) + 0.5))};
}

}  // namespace qm::gfx

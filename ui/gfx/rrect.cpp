/*
 * Builds rounded rectangles whose stored radii already fit, so readers of rect_ and radii_ need no
 * further checks. The other makers all end in makeRectRadii, which sorts the rectangle, squares
 * off unusable corners and then shrinks every radius by one common factor.
 */
#include "ui/gfx/rrect.h"

#include <algorithm>
#include <cmath>

namespace qm::gfx {

namespace {

// Lowers scale to side / (a + b) when two radii overrun their side, so four calls leave the
// smallest ratio. Radii 30 and 50 on a side of 40 give 0.5.
void shrinkScale(double a, double b, double side, double& scale) {
    if (a + b > side) {
        scale = std::min(scale, side / (a + b));
    }
}

// After scaling in floats, a pair may still exceed its side by a rounding step; trim the larger one.
void fitPair(float& a, float& b, float side) {
    while (a + b > side) {
        float& larger = a > b ? a : b;
        larger = std::nextafter(larger, 0.0f);
    }
}

}  // namespace

RRect RRect::makeRect(const Rect& r) {
    return makeRectRadii(r, {});
}

RRect RRect::makeRectXY(const Rect& r, float rx, float ry) {
    return makeRectRadii(r, {Point{rx, ry}, Point{rx, ry}, Point{rx, ry}, Point{rx, ry}});
}

RRect RRect::makeOval(const Rect& r) {
    // Sorted first so that a flipped rectangle still yields positive radii; 100 by 60 gives 50 and
    // 30.
    const Rect s = r.makeSorted();
    return makeRectXY(s, s.width() / 2, s.height() / 2);
}

RRect RRect::makeRectRadii(const Rect& r, const std::array<Point, 4>& radii) {
    RRect rr;
    if (!r.isFinite()) {
        return rr;
    }
    rr.rect_ = r.makeSorted();
    if (rr.rect_.isEmpty()) {
        return rr;
    }
    for (int i = 0; i < 4; ++i) {
        const Point p = radii[std::size_t(i)];
        const bool round = p.x > 0 && p.y > 0 && std::isfinite(p.x) && std::isfinite(p.y);
        rr.radii_[std::size_t(i)] = round ? p : Point{};
    }
    auto& rad = rr.radii_;
    const double w = rr.rect_.width();
    const double h = rr.rect_.height();
    double scale = 1.0;
    shrinkScale(rad[UpperLeft].x, rad[UpperRight].x, w, scale);
    shrinkScale(rad[UpperRight].y, rad[LowerRight].y, h, scale);
    shrinkScale(rad[LowerRight].x, rad[LowerLeft].x, w, scale);
    shrinkScale(rad[LowerLeft].y, rad[UpperLeft].y, h, scale);
    if (scale < 1.0) {
        for (auto& p : rad) {
            p = {float(p.x * scale), float(p.y * scale)};
        }
        fitPair(rad[UpperLeft].x, rad[UpperRight].x, float(w));
        fitPair(rad[UpperRight].y, rad[LowerRight].y, float(h));
        fitPair(rad[LowerRight].x, rad[LowerLeft].x, float(w));
        fitPair(rad[LowerLeft].y, rad[UpperLeft].y, float(h));
        // Scaling or trimming can bring one axis down to zero. Such a corner is cleared in both
        // axes, because isRect() wants both to be zero.
        for (auto& p : rad) {
            if (!(p.x > 0 && p.y > 0)) {
                p = {};
            }
        }
    }
    return rr;
}

bool RRect::isRect() const {
    return std::all_of(radii_.begin(), radii_.end(), [](Point p) { return p.x == 0 && p.y == 0; });
}

}  // namespace qm::gfx

// A rectangle with an elliptical radius at each corner (upper-left, upper-right, lower-right,
// lower-left). Radii that do not fit are scaled down together, so adjacent corners never overlap.
#pragma once

#include <array>

#include "ui/gfx/point.h"
#include "ui/gfx/rect.h"

namespace qm::gfx {

class RRect {
  public:
    enum Corner { UpperLeft, UpperRight, LowerRight, LowerLeft };

    RRect() = default;
    static RRect makeRect(const Rect& r);
    static RRect makeRectXY(const Rect& r, float rx, float ry);
    static RRect makeOval(const Rect& r);
    // Each corner's x and y radius: negative, zero or non-finite ones become a square corner, and
    // when the radii along a side add up to more than the side, all radii are scaled by the
    // smallest such ratio. An empty or non-finite rectangle gives an empty one.
    static RRect makeRectRadii(const Rect& r, const std::array<Point, 4>& radii);

    const Rect& rect() const { return rect_; }
    Point radii(Corner c) const { return radii_[c]; }
    const std::array<Point, 4>& radii() const { return radii_; }
    bool isEmpty() const { return rect_.isEmpty(); }
    bool isRect() const;

    bool operator==(const RRect&) const = default;

  private:
    Rect rect_;
    std::array<Point, 4> radii_{};
};

}  // namespace qm::gfx

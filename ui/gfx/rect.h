// A rectangle in floating-point coordinates, as left, top, right and bottom edges.
#pragma once

#include "ui/gfx/irect.h"
#include "ui/gfx/point.h"
#include "ui/gfx/size.h"

namespace qm::gfx {

struct Rect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    static Rect makeLTRB(float l, float t, float r, float b) { return {l, t, r, b}; }
    static Rect makeXYWH(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }
    static Rect makeWH(float w, float h) { return {0, 0, w, h}; }
    static Rect makeSize(Size s) { return {0, 0, s.width, s.height}; }
    static Rect make(const IRect& r) {
        return {float(r.left), float(r.top), float(r.right), float(r.bottom)};
    }
    // The smallest rectangle holding all points; empty for none.
    static Rect bounds(const Point* points, int count);

    bool operator==(const Rect&) const = default;
    float x() const { return left; }
    float y() const { return top; }
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    Size size() const { return {width(), height()}; }
    Point topLeft() const { return {left, top}; }
    Point center() const { return {(left + right) * 0.5f, (top + bottom) * 0.5f}; }
    // True unless left < right and top < bottom (NaN edges count as empty).
    bool isEmpty() const { return !(left < right && top < bottom); }
    bool isFinite() const;
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool intersects(const Rect& other) const;

    // Shrinks to the overlap with other; when there is none, returns false and stays unchanged.
    bool intersect(const Rect& other);
    // Grows to hold other too; an empty rectangle on either side joins nothing.
    void join(const Rect& other);
    void offset(float dx, float dy);
    void offset(Point d) { offset(d.x, d.y); }
    Rect makeOffset(float dx, float dy) const;
    // Moves every edge outward by d (inward for negative d).
    Rect makeOutset(float dx, float dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    Rect makeInset(float dx, float dy) const { return makeOutset(-dx, -dy); }
    // Swaps edges so that left <= right and top <= bottom.
    Rect makeSorted() const;
    // Whole pixels that the rectangle touches: edges floored and ceiled outward.
    IRect roundOut() const;
    // Edges rounded to the nearest whole pixel.
    IRect round() const;
};

}  // namespace qm::gfx

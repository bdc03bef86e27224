// A point or vector in floating-point coordinates.
#pragma once

namespace qm::gfx {

// Adds, subtracts, negates and scales coordinate pairs by value. The default is the origin, and ==
// is exact, with no tolerance, so a NaN coordinate makes a point unequal to itself.
struct Point {
    float x = 0;
    float y = 0;

    bool operator==(const Point&) const = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    Point operator-() const { return {-x, -y}; }
    Point operator*(float s) const { return {x * s, y * s}; }
    Point& operator+=(Point o) { return *this = *this + o; }
    Point& operator-=(Point o) { return *this = *this - o; }
};

}  // namespace qm::gfx

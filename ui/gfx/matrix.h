// A 2-D affine transform: the top two rows of a 3x3 matrix (the bottom row is 0, 0, 1), mapping
// (x, y) to (scaleX x + skewX y + transX, skewY x + scaleY y + transY).
#pragma once

#include <optional>

#include "ui/gfx/point.h"
#include "ui/gfx/rect.h"

namespace qm::gfx {

class Matrix {
  public:
    Matrix() = default;  // identity

    static Matrix makeAll(float scaleX, float skewX, float transX, float skewY, float scaleY, float transY);
    static Matrix translate(float dx, float dy);
    static Matrix translate(Point d) { return translate(d.x, d.y); }
    static Matrix scale(float sx, float sy);
    // Turns by degrees about the origin; positive turns x toward y (clockwise on screen).
    static Matrix rotateDegrees(float degrees);
    static Matrix rotateDegrees(float degrees, Point pivot);
    // Rotation by a known sine and cosine, so right angles stay exact.
    static Matrix rotateSinCos(float sin, float cos);

    float scaleX() const { return sx_; }
    float skewX() const { return kx_; }
    float transX() const { return tx_; }
    float skewY() const { return ky_; }
    float scaleY() const { return sy_; }
    float transY() const { return ty_; }

    bool operator==(const Matrix&) const = default;
    bool isIdentity() const { return *this == Matrix(); }
    bool isTranslate() const { return sx_ == 1 && kx_ == 0 && ky_ == 0 && sy_ == 1; }
    bool isScaleTranslate() const { return kx_ == 0 && ky_ == 0; }
    // True when axis-aligned rectangles map to axis-aligned rectangles (scales, flips, quarter turns).
    bool rectStaysRect() const;
    bool isFinite() const;
    // A matrix whose determinant is 0 (or not finite) flattens the plane and has no inverse.
    bool isInvertible() const { return invert().has_value(); }

    // a * b applies b first, then a.
    friend Matrix operator*(const Matrix& a, const Matrix& b);
    // this = this * other: other acts on points before this does.
    Matrix& preConcat(const Matrix& other) { return *this = *this * other; }
    // this = other * this: other acts on points after this does.
    Matrix& postConcat(const Matrix& other) { return *this = other * *this; }
    Matrix& preTranslate(float dx, float dy) { return preConcat(translate(dx, dy)); }
    Matrix& preScale(float sx, float sy) { return preConcat(scale(sx, sy)); }
    Matrix& preRotate(float degrees) { return preConcat(rotateDegrees(degrees)); }

    std::optional<Matrix> invert() const;

    Point mapPoint(Point p) const { return {sx_ * p.x + kx_ * p.y + tx_, ky_ * p.x + sy_ * p.y + ty_}; }
    Point mapXY(float x, float y) const { return mapPoint({x, y}); }
    // Maps a direction: the translation does not apply.
    Point mapVector(Point v) const { return {sx_ * v.x + kx_ * v.y, ky_ * v.x + sy_ * v.y}; }
    // dst and src may be the same array.
    void mapPoints(Point* dst, const Point* src, int count) const;
    // The bounds of the four mapped corners of a sorted rectangle.
    Rect mapRect(const Rect& r) const;
    // How much a unit length grows at most, e.g. to size a stroke in device pixels.
    float maxScale() const;

  private:
    float sx_ = 1, kx_ = 0, tx_ = 0;
    float ky_ = 0, sy_ = 1, ty_ = 0;
};

}  // namespace qm::gfx

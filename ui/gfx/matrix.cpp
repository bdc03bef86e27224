/*
 * Builds, combines, inverts and applies 2-D affine transforms. The factories and operations that
 * yield a new matrix fill it through makeAll, and products and inverses are worked in double
 * before being narrowed to float. Mapping a rectangle takes a short path when there is no skew and
 * otherwise goes through its four corners.
 */
#include "ui/gfx/matrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::gfx {

Matrix Matrix::makeAll(float scaleX, float skewX, float transX, float skewY, float scaleY, float transY) {
    Matrix m;
    m.sx_ = scaleX;
    m.kx_ = skewX;
    m.tx_ = transX;
    m.ky_ = skewY;
    m.sy_ = scaleY;
    m.ty_ = transY;
    return m;
}

Matrix Matrix::translate(float dx, float dy) {
    return makeAll(1, 0, dx, 0, 1, dy);
}

Matrix Matrix::scale(float sx, float sy) {
    return makeAll(sx, 0, 0, 0, sy, 0);
}

Matrix Matrix::rotateSinCos(float sin, float cos) {
    return makeAll(cos, -sin, 0, sin, cos, 0);
}

Matrix Matrix::rotateDegrees(float degrees) {
    // Reduce first so that multiples of 90 degrees give exact zeros and ones.
    const double d = std::fmod(double(degrees), 360.0);
    if (d == 0) {
        return Matrix();
    }
    // fmod keeps the sign, so both 90 and -270 are tested; 450 reduces to 90.
    if (d == 90 || d == -270) {
        return rotateSinCos(1, 0);
    }
    if (d == 180 || d == -180) {
        return rotateSinCos(0, -1);
    }
    if (d == 270 || d == -90) {
        return rotateSinCos(-1, 0);
    }
    const double rad = d * std::numbers::pi / 180.0;
    return rotateSinCos(float(std::sin(rad)), float(std::cos(rad)));
}

// Read from the right: the pivot moves to the origin, the turn happens there, and the pivot moves
// back.
Matrix Matrix::rotateDegrees(float degrees, Point pivot) {
    return translate(pivot.x, pivot.y) * rotateDegrees(degrees) * translate(-pivot.x, -pivot.y);
}

// Both factors of the pair in use must be nonzero, since a zero would flatten the rectangle to a
// line.
bool Matrix::rectStaysRect() const {
    return (kx_ == 0 && ky_ == 0 && sx_ != 0 && sy_ != 0) || (sx_ == 0 && sy_ == 0 && kx_ != 0 && ky_ != 0);
}

bool Matrix::isFinite() const {
    return std::isfinite(sx_) && std::isfinite(kx_) && std::isfinite(tx_) && std::isfinite(ky_) &&
           std::isfinite(sy_) && std::isfinite(ty_);
}

// For example, translate(10, 0) * scale(2, 2) takes (1, 1) to (12, 2).
Matrix operator*(const Matrix& a, const Matrix& b) {
    // Products in double keep the concatenation of many small steps from drifting.
    auto dot = [](double p, double q, double r, double s) { return float(p * q + r * s); };
    return Matrix::makeAll(dot(a.sx_, b.sx_, a.kx_, b.ky_), dot(a.sx_, b.kx_, a.kx_, b.sy_),
                           float(double(a.sx_) * b.tx_ + double(a.kx_) * b.ty_ + a.tx_),
                           dot(a.ky_, b.sx_, a.sy_, b.ky_), dot(a.ky_, b.kx_, a.sy_, b.sy_),
                           float(double(a.ky_) * b.tx_ + double(a.sy_) * b.ty_ + a.ty_));
}

std::optional<Matrix> Matrix::invert() const {
    const double det = double(sx_) * sy_ - double(kx_) * ky_;
    if (det == 0 || !std::isfinite(det) || !isFinite()) {
        return std::nullopt;
    }
    const double inv = 1.0 / det;
    const double sx = sy_ * inv;
    const double kx = -kx_ * inv;
    const double ky = -ky_ * inv;
    const double sy = sx_ * inv;
    // The new shift is the old one sent through the inverted 2x2 part and negated: scale 2 with
    // shift 10 becomes scale 0.5 with shift -5.
    const double tx = -(sx * tx_ + kx * ty_);
    const double ty = -(ky * tx_ + sy * ty_);
    Matrix m = makeAll(float(sx), float(kx), float(tx), float(ky), float(sy), float(ty));
    // A tiny determinant can give values that fit a double but overflow a float.
    if (!m.isFinite()) {
        return std::nullopt;
    }
    return m;
}

void Matrix::mapPoints(Point* dst, const Point* src, int count) const {
    for (int i = 0; i < count; ++i) {
        dst[i] = mapPoint(src[i]);
    }
}

Rect Matrix::mapRect(const Rect& r) const {
    const Rect s = r.makeSorted();
    if (isScaleTranslate()) {
        // A negative scale swaps edges: 1 and 3 times -1 give -1 and -3, which sorting turns into
        // -3 and -1.
        return Rect{s.left * sx_ + tx_, s.top * sy_ + ty_, s.right * sx_ + tx_, s.bottom * sy_ + ty_}
            .makeSorted();
    }
    Point corners[4] = {{s.left, s.top}, {s.right, s.top}, {s.right, s.bottom}, {s.left, s.bottom}};
    mapPoints(corners, corners, 4);
    return Rect::bounds(corners, 4);
}

float Matrix::maxScale() const {
    // Largest singular value of the 2x2 part.
    const double a = sx_, b = kx_, c = ky_, d = sy_;
    const double s1 = a * a + b * b + c * c + d * d;
    const double det = a * d - b * c;
    // s1 and det * det are the sum and product of the squared singular values, so the larger one
    // is a root of a quadratic. For scale(3, 4), s1 is 25, det 12 and disc 7, giving 4. Rounding
    // can push the difference just below zero when both values are equal, hence the max.
    const double disc = std::sqrt(std::max(0.0, s1 * s1 - 4 * det * det));
    return float(std::sqrt((s1 + disc) / 2));
}

}  // namespace qm::gfx

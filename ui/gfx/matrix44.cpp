/*
 * Composes 4x4 matrices and applies them to column vectors, summing each row-by-column product in
 * double and rounding to float once at the end.
 */
#include "ui/gfx/matrix44.h"

namespace qm::gfx {

// Starting from the identity resets the fourth row and column. The axis must have length 1, or the
// result is no pure rotation. About (0, 0, 1) with sine 1 and cosine 0, (1, 0, 0) goes to (0, 1,
// 0).
Matrix44& Matrix44::setRotateUnitSinCos(Vec3 a, float s, float c) {
    const float t = 1 - c;
    *this = Matrix44();
    setRC(0, 0, a.x * a.x * t + c);
    setRC(0, 1, a.x * a.y * t - a.z * s);
    setRC(0, 2, a.x * a.z * t + a.y * s);
    setRC(1, 0, a.y * a.x * t + a.z * s);
    setRC(1, 1, a.y * a.y * t + c);
    setRC(1, 2, a.y * a.z * t - a.x * s);
    setRC(2, 0, a.z * a.x * t - a.y * s);
    setRC(2, 1, a.z * a.y * t + a.x * s);
    setRC(2, 2, a.z * a.z * t + c);
    return *this;
}

Matrix44 operator*(const Matrix44& a, const Matrix44& b) {
    Matrix44 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double v = 0;
            for (int k = 0; k < 4; ++k) {
                v += double(a.rc(i, k)) * b.rc(k, j);
            }
            r.setRC(i, j, float(v));
        }
    }
    return r;
}

Vec4 Matrix44::map(Vec4 p) const {
    const float in[4] = {p.x, p.y, p.z, p.w};
    float out[4];
    for (int i = 0; i < 4; ++i) {
        double v = 0;
        for (int k = 0; k < 4; ++k) {
            v += double(rc(i, k)) * in[k];
        }
        out[i] = float(v);
    }
    return {out[0], out[1], out[2], out[3]};
}

}  // namespace qm::gfx

// A 4x4 matrix for turning points in three dimensions (the spinner's dots); points are columns,
// so a * b applies b first.
#pragma once

#include <array>

namespace qm::gfx {

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;
    bool operator==(const Vec3&) const = default;
};

struct Vec4 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;
    bool operator==(const Vec4&) const = default;
};

class Matrix44 {
  public:
    Matrix44() = default;  // identity

    // Rotation about a unit axis by the angle with the given sine and cosine (right-handed: about
    // (0, 0, 1), x turns toward y).
    Matrix44& setRotateUnitSinCos(Vec3 axis, float sin, float cos);
    static Matrix44 rotateUnitSinCos(Vec3 axis, float sin, float cos) {
        return Matrix44().setRotateUnitSinCos(axis, sin, cos);
    }

    float rc(int row, int column) const { return m_[std::size_t(row * 4 + column)]; }
    void setRC(int row, int column, float v) { m_[std::size_t(row * 4 + column)] = v; }

    bool operator==(const Matrix44&) const = default;
    friend Matrix44 operator*(const Matrix44& a, const Matrix44& b);
    Vec4 map(Vec4 p) const;
    Vec4 map(float x, float y, float z, float w) const { return map(Vec4{x, y, z, w}); }

  private:
    std::array<float, 16> m_{1, 0, 0, 0,  //
                             0, 1, 0, 0,  //
                             0, 0, 1, 0,  //
                             0, 0, 0, 1};
};

}  // namespace qm::gfx

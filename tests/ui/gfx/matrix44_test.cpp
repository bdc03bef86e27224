/*
 * Turns vectors about an axis with 4 x 4 matrices and compares the results with ones found by
 * hand. It fixes the conventions that other code depends on: right-handed turns, column vectors,
 * so that the right operand of a product acts first, and an axis of unit length.
 */
#include "ui/gfx/matrix44.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace qm::gfx {
namespace {

// Compares with a small tolerance, since sines, cosines and products in float are rarely exact.
void expectNear(Vec4 a, Vec4 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
    EXPECT_NEAR(a.w, b.w, 1e-5f);
}

TEST(Matrix44, QuarterTurnsAboutEachAxisFollowTheRightHandRule) {
    struct Case {
        const char* name;
        Vec3 axis;
        Vec4 in;
        Vec4 expected;
    };
    const Case cases[] = {
        {"z turns x to y", {0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"x turns y to z", {1, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"y turns z to x", {0, 1, 0}, {0, 0, 1, 1}, {1, 0, 0, 1}},
        {"the axis stays", {0, 1, 0}, {0, 2, 0, 1}, {0, 2, 0, 1}},
        {"w is kept", {0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sine comes before the cosine, so 1, 0 is a quarter turn; swapped, it would be no
        // turn at all.
        expectNear(Matrix44::rotateUnitSinCos(c.axis, 1, 0).map(c.in), c.expected);
    }
}

TEST(Matrix44, ProductsTurnAboutTheRightOperandFirst) {
    // About x first (y goes to z), then about y (z goes to x).
    const Matrix44 rx = Matrix44::rotateUnitSinCos({1, 0, 0}, 1, 0);
    const Matrix44 ry = Matrix44::rotateUnitSinCos({0, 1, 0}, 1, 0);
    // The y axis goes to z and then to x. In the other order the turn about y leaves it alone and
    // the turn about x takes it to z.
    expectNear((ry * rx).map(0, 1, 0, 1), {1, 0, 0, 1});
    expectNear((rx * ry).map(0, 1, 0, 1), {0, 0, 1, 1});

    const float a = 0.3f;
    const Matrix44 turn = Matrix44::rotateUnitSinCos({0, 0, 1}, std::sin(a), std::cos(a));
    expectNear((turn * turn).map(1, 0, 0, 1), {std::cos(2 * a), std::sin(2 * a), 0, 1});
    EXPECT_EQ(Matrix44::rotateUnitSinCos({0, 0, 1}, 0, 1), Matrix44());
}

TEST(Matrix44, AnArbitraryAxisKeepsLengthsAndTheAxis) {
    // Each component is 1/√3, so that the squares add up to 1 as a unit axis requires.
    const float k = 1 / std::sqrt(3.0f);
    const float a = 1.1f;
    const Matrix44 m = Matrix44::rotateUnitSinCos({k, k, k}, std::sin(a), std::cos(a));
    expectNear(m.map(k, k, k, 1), {k, k, k, 1});
    const Vec4 p = m.map(1, 0, 0, 1);
    EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1, 1e-5f);
    // A third of a turn about the diagonal cycles the axes.
    const float third = 2 * std::numbers::pi_v<float> / 3;
    expectNear(Matrix44::rotateUnitSinCos({k, k, k}, std::sin(third), std::cos(third)).map(1, 0, 0, 1),
               {0, 1, 0, 1});
}

}  // namespace
}  // namespace qm::gfx

/*
 * Maps points, vectors and rectangles through 2D matrices and checks composition, inversion and
 * scale. The order of operands matters throughout: in a product the right one acts first, and the
 * pre and post methods follow from that. Some results are compared exactly on purpose, the others
 * within a tolerance.
 */
#include "ui/gfx/matrix.h"

#include <cmath>

#include <gtest/gtest.h>

namespace qm::gfx {
namespace {

void expectRectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.left, expected.left, 1e-4f);
    EXPECT_NEAR(actual.top, expected.top, 1e-4f);
    EXPECT_NEAR(actual.right, expected.right, 1e-4f);
    EXPECT_NEAR(actual.bottom, expected.bottom, 1e-4f);
}

TEST(Matrix, MapRectGivesTheBoundsOfTheTurnedCorners) {
    struct Case {
        const char* name;
        Matrix m;
        Rect expected;
    };
    // The rectangle is 20 wide and 40 high. A quarter turn takes (x, y) to (-y, x), so y from 20
    // to 60 becomes x from -60 to -20. About the centre (20, 40) the width and height change
    // places instead.
    const Rect r = Rect::makeLTRB(10, 20, 30, 60);
    const float h = 0.70710678f;
    const Case cases[] = {
        {"identity", Matrix(), r},
        {"quarter turn", Matrix::rotateDegrees(90), Rect::makeLTRB(-60, 10, -20, 30)},
        {"half turn", Matrix::rotateDegrees(180), Rect::makeLTRB(-30, -60, -10, -20)},
        {"minus quarter turn", Matrix::rotateDegrees(-90), Rect::makeLTRB(20, -30, 60, -10)},
        // Corners (10,20) (30,20) (30,60) (10,60) turned by 45 degrees: x' = (x - y)h, y' = (x + y)h.
        {"eighth turn", Matrix::rotateDegrees(45), Rect::makeLTRB(-50 * h, 30 * h, 10 * h, 90 * h)},
        {"quarter turn about the centre", Matrix::rotateDegrees(90, r.center()),
         Rect::makeLTRB(0, 30, 40, 50)},
        {"flip and move", Matrix::makeAll(-1, 0, 5, 0, 2, 1), Rect::makeLTRB(-25, 41, -5, 121)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRectNear(c.m.mapRect(r), c.expected);
    }
}

TEST(Matrix, QuarterTurnsAreExact) {
    const Matrix m = Matrix::rotateDegrees(90);
    // Exact on purpose: a cosine of 90 degrees computed in floating point is tiny but not zero,
    // and such a remainder could make rectStaysRect fail.
    EXPECT_EQ(m.mapPoint({1, 0}), (Point{0, 1}));
    EXPECT_TRUE(m.rectStaysRect());
    EXPECT_FALSE(Matrix::rotateDegrees(30).rectStaysRect());
    EXPECT_EQ(Matrix::rotateDegrees(450), m);
}

TEST(Matrix, ConcatenationAppliesTheRightOperandFirst) {
    const Matrix t = Matrix::translate(10, 0);
    const Matrix s = Matrix::scale(2, 3);
    // Scaling first gives (2, 3), and moving by 10 gives (12, 3). The other way round, (11, 1) is
    // scaled to (22, 3).
    EXPECT_EQ((t * s).mapPoint({1, 1}), (Point{12, 3}));
    EXPECT_EQ((s * t).mapPoint({1, 1}), (Point{22, 3}));

    Matrix pre = t;
    pre.preConcat(s);
    EXPECT_EQ(pre, t * s);
    Matrix post = t;
    post.postConcat(s);
    EXPECT_EQ(post, s * t);

    Matrix canvas;
    canvas.preTranslate(5, 6);
    canvas.preScale(2, 2);
    // The scale was added last but acts first: 1 * 2 + 5 = 7 and 1 * 2 + 6 = 8.
    EXPECT_EQ(canvas.mapPoint({1, 1}), (Point{7, 8}));
}

TEST(Matrix, InverseUndoesTheMatrixAndSingularOnesHaveNone) {
    const Matrix m = Matrix::translate(7, -3) * Matrix::rotateDegrees(33) * Matrix::scale(2, 0.5f);
    const auto inv = m.invert();
    ASSERT_TRUE(inv.has_value());
    const Point p{12.5f, -4};
    const Point back = inv->mapPoint(m.mapPoint(p));
    EXPECT_NEAR(back.x, p.x, 1e-4f);
    EXPECT_NEAR(back.y, p.y, 1e-4f);

    // The second matrix has the determinant 1 * 4 - 2 * 2 = 0. The infinite translation has the
    // determinant 1, so a test for zero alone would let it through.
    const Matrix singular[] = {Matrix::scale(0, 1), Matrix::makeAll(1, 2, 0, 2, 4, 0),
                               Matrix::makeAll(NAN, 0, 0, 0, 1, 0), Matrix::translate(INFINITY, 0)};
    for (const auto& s : singular) {
        EXPECT_FALSE(s.invert().has_value());
    }
}

TEST(Matrix, MapPointsWorksInPlaceAndMaxScaleMeasuresTheLongestAxis) {
    Point pts[2] = {{1, 2}, {3, 4}};
    // Source and destination are the same array, so both coordinates of a point must be read
    // before either is written.
    Matrix::translate(1, 1).mapPoints(pts, pts, 2);
    EXPECT_EQ(pts[0], (Point{2, 3}));
    EXPECT_EQ(pts[1], (Point{4, 5}));
    EXPECT_FLOAT_EQ(Matrix::scale(2, 3).maxScale(), 3);
    // A turn does not change lengths, so the longest axis still measures 4.
    EXPECT_NEAR((Matrix::rotateDegrees(30) * Matrix::scale(4, 1)).maxScale(), 4, 1e-5);
    // A vector is a direction and ignores the translation, unlike a point.
    EXPECT_EQ(Matrix::translate(2, 2).mapVector({1, 1}), (Point{1, 1}));
}

}  // namespace
}  // namespace qm::gfx

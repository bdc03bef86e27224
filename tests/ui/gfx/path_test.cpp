/*
 * Builds small paths and checks what they store and what they flatten to. Some tests read the verb
 * and point lists directly, others turn curves into polylines and measure the vertices against the
 * exact shape. Polyline vertices are floats, so curve checks use a tolerance.
 */
#include "ui/gfx/path.h"

#include <cmath>

#include <gtest/gtest.h>

#include "ui/gfx/rrect.h"

namespace qm::gfx {
namespace {

float distanceToCircle(Point p, Point c, float r) {
    return std::abs(std::hypot(p.x - c.x, p.y - c.y) - r);
}

TEST(Path, BoundsHoldEveryPointAndFollowTransforms) {
    Path p;
    p.moveTo(10, 10).lineTo(20, 5).quadTo({30, 40}, {25, 12}).close();
    // The control point (30, 40) counts in full, although the curve itself never gets that far.
    EXPECT_EQ(p.bounds(), Rect::makeLTRB(10, 5, 30, 40));
    // The right-hand matrix acts first: x 10 becomes 20 and then 10, x 30 becomes 60 and then 50.
    p.transform(Matrix::translate(-10, 0) * Matrix::scale(2, 1));
    EXPECT_EQ(p.bounds(), Rect::makeLTRB(10, 5, 50, 40));
    EXPECT_EQ(Path().bounds(), Rect());
    EXPECT_TRUE(Path().isEmpty());
}

TEST(Path, DrawingWithoutAMoveStartsAtTheLastContourStart) {
    Path p;
    p.lineTo(5, 5);
    EXPECT_EQ(p.verbs(), (std::vector{Path::Verb::Move, Path::Verb::Line}));
    EXPECT_EQ(p.points().front(), (Point{0, 0}));
    p.moveTo(10, 10).lineTo(20, 10).close().lineTo(30, 30);
    // Move Line, Move Line Close, then a Move injected at (10, 10) before the Line.
    ASSERT_EQ(p.verbs().size(), 7u);
    EXPECT_EQ(p.verbs()[5], Path::Verb::Move);
    // Close adds no point, so the list is (0, 0), (5, 5), (10, 10), (20, 10) and then the injected
    // start.
    EXPECT_EQ(p.points()[4], (Point{10, 10}));
}

TEST(Path, CurvesFlattenWithinTheTolerance) {
    Path circle;
    circle.addCircle({50, 50}, 40);
    const auto polylines = circle.toPolylines(0.1f);
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_TRUE(polylines[0].closed);
    std::vector<std::vector<Point>> polygons{polylines[0].points};
    // At radius 40 an error of 0.1 allows about 0.14 radians per chord, roughly 44 segments, so 16
    // is a loose floor.
    EXPECT_GT(polygons[0].size(), 16u);
    for (Point p : polygons[0]) {
        EXPECT_LT(distanceToCircle(p, {50, 50}, 40), 0.1f);
    }
    // Midpoints of the segments stay close too, or the flattening was too coarse.
    for (std::size_t i = 0; i + 1 < polygons[0].size(); ++i) {
        const Point mid = (polygons[0][i] + polygons[0][i + 1]) * 0.5f;
        EXPECT_LT(distanceToCircle(mid, {50, 50}, 40), 0.15f);
    }
}

TEST(Path, RoundedRectangleOutlineTouchesEachSideBetweenItsCorners) {
    const RRect rr = RRect::makeRectRadii(Rect::makeWH(100, 60), {Point{10, 10}, {0, 0}, {30, 20}, {0, 0}});
    Path p;
    p.addRRect(rr);
    EXPECT_EQ(p.bounds(), Rect::makeWH(100, 60));
    const auto poly = p.toPolylines(0.05f)[0].points;
    EXPECT_EQ(poly.front(), (Point{10, 0}));
    auto has = [&](Point q) {
        return std::any_of(poly.begin(), poly.end(),
                           [&](Point v) { return std::hypot(v.x - q.x, v.y - q.y) < 1e-3f; });
    };
    // The square upper-right corner is a vertex; the lower-right arc runs from (100, 40) to (70, 60).
    EXPECT_TRUE(has({100, 0}));
    EXPECT_TRUE(has({100, 40}));
    EXPECT_TRUE(has({70, 60}));
    // The 30 by 20 radius cuts this corner off, so it cannot be a vertex.
    EXPECT_FALSE(has({100, 60}));
}

TEST(Path, NonFinitePointsAreReported) {
    Path p;
    p.moveTo(0, 0).lineTo(NAN, 1);
    EXPECT_FALSE(p.isFinite());
    EXPECT_TRUE(Path().moveTo(1, 1).isFinite());
    // No close was called, and the NaN point must not stop a polyline from being returned.
    EXPECT_FALSE(p.toPolylines()[0].closed);
}

}  // namespace
}  // namespace qm::gfx

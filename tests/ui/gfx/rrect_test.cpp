/*
 * Checks how corner radii are made to fit their rectangle. Radii are listed as upper-left,
 * upper-right, lower-right, lower-left, and neighbouring corners share a side. A table gives
 * worked cases, a second test holds the fit with no tolerance, and the last covers degenerate
 * rectangles and the simpler factories.
 */
#include "ui/gfx/rrect.h"

#include <cmath>

#include <gtest/gtest.h>

namespace qm::gfx {
namespace {

using Radii = std::array<Point, 4>;

// For a side that is too short the ratio is its length divided by the sum of its two radii. The
// smallest ratio is applied to both radii of all four corners, which keeps their proportions. In
// the vertical case 40/60 turns y 30 into 20 and x 10 into about 6.67, although the top and bottom
// had room.
TEST(RRect, RadiiThatDoNotFitShrinkTogetherByTheSmallestRatio) {
    struct Case {
        const char* name;
        Rect rect;
        Radii in;
        Radii expected;
    };
    const Case cases[] = {
        {"fitting radii stay",
         Rect::makeWH(100, 50),
         {Point{10, 10}, {20, 5}, {0, 0}, {49, 25}},
         {Point{10, 10}, {20, 5}, {0, 0}, {49, 25}}},
        // Top side: 60 + 60 > 100, ratio 100/120; left side 60 + 60 > 50 gives 50/120, the smaller.
        {"every corner too big",
         Rect::makeWH(100, 50),
         {Point{60, 60}, {60, 60}, {60, 60}, {60, 60}},
         {Point{25, 25}, {25, 25}, {25, 25}, {25, 25}}},
        // Only the top side is too short (80 + 40 > 100): everything scales by 100/120, even the
        // bottom corners that fitted.
        {"one side decides for all",
         Rect::makeWH(100, 200),
         {Point{80, 10}, {40, 10}, {30, 30}, {30, 30}},
         {Point{80 * 100 / 120.f, 10 * 100 / 120.f},
          {40 * 100 / 120.f, 10 * 100 / 120.f},
          {30 * 100 / 120.f, 30 * 100 / 120.f},
          {30 * 100 / 120.f, 30 * 100 / 120.f}}},
        // Right side: upper-right y 30 + lower-right y 30 > 40.
        {"vertical side",
         Rect::makeWH(200, 40),
         {Point{0, 0}, {10, 30}, {10, 30}, {0, 0}},
         {Point{0, 0}, {10 * 40 / 60.f, 20}, {10 * 40 / 60.f, 20}, {0, 0}}},
        {"half-zero, negative and NaN radii square the corner",
         Rect::makeWH(100, 100),
         {Point{10, 0}, {-5, 5}, {NAN, 4}, {6, 6}},
         {Point{0, 0}, {0, 0}, {0, 0}, {6, 6}}},
        {"exactly fitting",
         Rect::makeWH(40, 20),
         {Point{20, 10}, {20, 10}, {20, 10}, {20, 10}},
         {Point{20, 10}, {20, 10}, {20, 10}, {20, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RRect rr = RRect::makeRectRadii(c.rect, c.in);
        for (int i = 0; i < 4; ++i) {
            // Ratios such as 100/120 have no exact float value, hence the small tolerance.
            EXPECT_NEAR(rr.radii()[i].x, c.expected[i].x, 1e-4f) << "corner " << i;
            EXPECT_NEAR(rr.radii()[i].y, c.expected[i].y, 1e-4f) << "corner " << i;
        }
    }
}

TEST(RRect, ScaledRadiiNeverExceedTheirSide) {
    // Ratios that do not come out even in floats must still leave adjacent corners apart.
    const Rect r = Rect::makeWH(10.3f, 7.7f);
    // The left side decides: 5.9 + 7.1 = 13 against 7.7 gives about 0.59, below the top's
    // 10.3/12.8 and the right's 7.7/8.5.
    const RRect rr = RRect::makeRectRadii(r, {Point{9.1f, 5.9f}, {3.7f, 6.3f}, {8.9f, 2.2f}, {1.3f, 7.1f}});
    const auto& q = rr.radii();
    // No tolerance here: a sum even one rounding step above the side would make neighbouring arcs
    // overlap.
    EXPECT_LE(q[RRect::UpperLeft].x + q[RRect::UpperRight].x, r.width());
    EXPECT_LE(q[RRect::LowerRight].x + q[RRect::LowerLeft].x, r.width());
    EXPECT_LE(q[RRect::UpperRight].y + q[RRect::LowerRight].y, r.height());
    EXPECT_LE(q[RRect::LowerLeft].y + q[RRect::UpperLeft].y, r.height());
    // Radii shrunk to zero would pass the four checks above, so one has to stay positive.
    EXPECT_GT(q[RRect::UpperLeft].x, 0);
}

TEST(RRect, EmptyAndUnsortedRectangles) {
    EXPECT_TRUE(RRect::makeRectXY(Rect::makeLTRB(0, 0, 0, 10), 3, 3).isEmpty());
    EXPECT_TRUE(RRect::makeRectXY(Rect::makeLTRB(0, 0, NAN, 10), 3, 3).isEmpty());
    const RRect flipped = RRect::makeRectXY(Rect::makeLTRB(10, 10, 0, 0), 3, 3);
    // Swapped edges are sorted rather than treated as empty, and the radii of 3 survive.
    EXPECT_EQ(flipped.rect(), Rect::makeLTRB(0, 0, 10, 10));
    EXPECT_FALSE(flipped.isRect());
    EXPECT_TRUE(RRect::makeRect(Rect::makeWH(4, 4)).isRect());
    // An oval's radii are half the width and half the height.
    EXPECT_EQ(RRect::makeOval(Rect::makeWH(20, 10)).radii(RRect::LowerLeft), (Point{10, 5}));
}

}  // namespace
}  // namespace qm::gfx

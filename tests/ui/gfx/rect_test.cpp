/*
 * Pins down the edge rules of float and integer rectangles. Right and bottom edges are exclusive,
 * so rectangles that merely touch do not overlap, and empty ones add nothing to a join.
 * Conversions from float to integer are checked with halves, huge values and NaN.
 */
#include "ui/gfx/rect.h"

#include <cmath>

#include <gtest/gtest.h>

namespace qm::gfx {
namespace {

TEST(Rect, IntersectKeepsTheOverlapAndLeavesDisjointRectanglesAlone) {
    struct Case {
        const char* name;
        Rect a;
        Rect b;
        bool overlaps;
        Rect expected;
    };
    // Where the result is false, the expected rectangle equals the first one, because a failed
    // intersect must not change its object.
    const Case cases[] = {
        {"overlap", Rect::makeLTRB(0, 0, 10, 10), Rect::makeLTRB(5, -5, 20, 5), true,
         Rect::makeLTRB(5, 0, 10, 5)},
        {"inside", Rect::makeLTRB(0, 0, 10, 10), Rect::makeLTRB(2, 2, 3, 3), true,
         Rect::makeLTRB(2, 2, 3, 3)},
        {"touching edges share nothing", Rect::makeLTRB(0, 0, 10, 10), Rect::makeLTRB(10, 0, 20, 10), false,
         Rect::makeLTRB(0, 0, 10, 10)},
        {"apart", Rect::makeLTRB(0, 0, 10, 10), Rect::makeLTRB(30, 30, 40, 40), false,
         Rect::makeLTRB(0, 0, 10, 10)},
        {"empty other", Rect::makeLTRB(0, 0, 10, 10), Rect::makeLTRB(5, 5, 5, 8), false,
         Rect::makeLTRB(0, 0, 10, 10)},
        {"NaN other", Rect::makeLTRB(0, 0, 10, 10), Rect::makeLTRB(NAN, 0, 5, 5), false,
         Rect::makeLTRB(0, 0, 10, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rect r = c.a;
        EXPECT_EQ(r.intersect(c.b), c.overlaps);
        EXPECT_EQ(r, c.expected);
        // The query that changes nothing must agree with the intersect that does.
        EXPECT_EQ(c.a.intersects(c.b), c.overlaps);
    }
}

TEST(Rect, JoinIgnoresEmptyRectangles) {
    Rect r;
    // The default rectangle is empty, so the result is the other rectangle alone and does not
    // stretch to the origin.
    r.join(Rect::makeLTRB(5, 5, 6, 6));
    EXPECT_EQ(r, Rect::makeLTRB(5, 5, 6, 6));
    // This one has no width; if it counted, left would become -1 and bottom 30.
    r.join(Rect::makeLTRB(-1, 2, -1, 30));
    EXPECT_EQ(r, Rect::makeLTRB(5, 5, 6, 6));
    r.join(Rect::makeLTRB(0, 8, 1, 9));
    EXPECT_EQ(r, Rect::makeLTRB(0, 5, 6, 9));
}

TEST(Rect, RoundingToPixels) {
    const Rect r = Rect::makeLTRB(-0.5f, 1.2f, 3.5f, 4.8f);
    // Left and top go down, right and bottom go up, so the result covers the whole rectangle.
    EXPECT_EQ(r.roundOut(), IRect::makeLTRB(-1, 1, 4, 5));
    // Halves round upwards: -0.5 gives 0 and 3.5 gives 4.
    EXPECT_EQ(r.round(), IRect::makeLTRB(0, 1, 4, 5));
    // Values outside the int range stop at its limits, and NaN becomes 0.
    EXPECT_EQ(Rect::makeLTRB(-1e30f, 0, 1e30f, NAN).roundOut(), IRect::makeLTRB(INT32_MIN, 0, INT32_MAX, 0));
    EXPECT_TRUE(Rect::makeLTRB(0, 0, INFINITY, 1).isFinite() == false);
}

TEST(IRect, IntersectAndJoin) {
    IRect r = IRect::makeXYWH(0, 0, 10, 10);
    EXPECT_TRUE(r.intersect(IRect::makeLTRB(5, 5, 20, 20)));
    EXPECT_EQ(r, IRect::makeLTRB(5, 5, 10, 10));
    EXPECT_FALSE(r.intersect(IRect::makeLTRB(10, 5, 20, 20)));
    EXPECT_EQ(r, IRect::makeLTRB(5, 5, 10, 10));
    r.join(IRect::makeLTRB(0, 0, 0, 50));
    EXPECT_EQ(r, IRect::makeLTRB(5, 5, 10, 10));
    r.join(IRect::makeLTRB(0, 0, 1, 1));
    EXPECT_EQ(r, IRect::makeLTRB(0, 0, 10, 10));
    EXPECT_TRUE(r.contains(0, 0));
    EXPECT_FALSE(r.contains(10, 5));
    // The result does not fit in a signed 32-bit integer, so width must be worked out in a wider
    // type.
    EXPECT_EQ(IRect::makeLTRB(-2000000000, 0, 2000000000, 1).width(), 4000000000);
}

}  // namespace
}  // namespace qm::gfx

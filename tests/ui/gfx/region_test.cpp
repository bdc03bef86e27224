/*
 * Checks pixel regions built from rectangles and from paths. Results are compared through area,
 * bounds and single-pixel membership, or against a region assembled from rectangles. Filling a
 * path takes the pixels whose centres lie inside it, limited to a clip region, which explains the
 * expected sizes. The numbers are small enough to work out by hand.
 */
#include "ui/gfx/region.h"

#include <gtest/gtest.h>

#include "ui/gfx/path.h"

namespace qm::gfx {
namespace {

// Adding up the rectangles gives the true area only because a region's rectangles do not overlap.
int area(const Region& r) {
    int n = 0;
    for (const IRect& rect : r.rects()) {
        n += rect.width() * rect.height();
    }
    return n;
}

TEST(Region, UnionIntersectionAndDifference) {
    struct Case {
        const char* name;
        Region::Op op;
        int area;
        IRect bounds;
    };
    // Two 10 x 10 squares overlapping in a 5 x 5 corner.
    const IRect a = IRect::makeXYWH(0, 0, 10, 10);
    const IRect b = IRect::makeXYWH(5, 5, 10, 10);
    // Union is 100 + 100 - 25 = 175 and difference is 100 - 25 = 75.
    const Case cases[] = {
        {"union", Region::Op::Union, 175, IRect::makeLTRB(0, 0, 15, 15)},
        {"intersection", Region::Op::Intersect, 25, IRect::makeLTRB(5, 5, 10, 10)},
        {"difference", Region::Op::Difference, 75, IRect::makeLTRB(0, 0, 10, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Region r(a);
        // The order matters for Difference, which takes b away from the region that started as a.
        r.op(b, c.op);
        EXPECT_EQ(area(r), c.area);
        EXPECT_EQ(r.bounds(), c.bounds);
        // The three probes tell the parts apart: (7, 7) is in both squares, (12, 12) only in b and
        // (2, 2) only in a.
        EXPECT_EQ(r.contains(7, 7), c.op != Region::Op::Difference);
        EXPECT_EQ(r.contains(12, 12), c.op == Region::Op::Union);
        EXPECT_EQ(r.contains(2, 2), c.op != Region::Op::Intersect);
    }
}

TEST(Region, Emptiness) {
    Region r;
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(r.bounds(), IRect());
    // Left equals right, so the height of 6 does not help.
    r.setRect(IRect::makeLTRB(3, 3, 3, 9));
    EXPECT_TRUE(r.isEmpty());
    r.op(IRect::makeXYWH(0, 0, 4, 4), Region::Op::Union);
    EXPECT_FALSE(r.isEmpty());
    EXPECT_TRUE(r.isRect());
    r.op(IRect::makeXYWH(10, 10, 4, 4), Region::Op::Intersect);
    EXPECT_TRUE(r.isEmpty());
    // A region emptied by an operation equals one that never held anything.
    EXPECT_EQ(r, Region());
    EXPECT_FALSE(r.intersects(IRect::makeXYWH(0, 0, 100, 100)));

    // Edges more than 2^31 apart.
    const IRect wide = IRect::makeLTRB(-2000000000, 0, 2000000000, 1);
    EXPECT_EQ(Region(wide).bounds(), wide);
    // The right edge is exclusive, so this is the last pixel in the row.
    EXPECT_TRUE(Region(wide).contains(1999999999, 0));
}

TEST(Region, CopiesAndMovesAreIndependent) {
    Region a(IRect::makeXYWH(0, 0, 10, 10));
    a.op(IRect::makeXYWH(20, 0, 10, 10), Region::Op::Union);
    Region copy = a;
    copy.op(IRect::makeXYWH(0, 0, 5, 5), Region::Op::Difference);
    // The copy lost 25 pixels while the original keeps both squares.
    EXPECT_EQ(area(a), 200);
    EXPECT_EQ(area(copy), 175);
    Region moved = std::move(copy);
    EXPECT_EQ(area(moved), 175);
    moved = a;
    EXPECT_EQ(moved, a);
    moved.translate(3, 4);
    EXPECT_EQ(moved.bounds(), IRect::makeLTRB(3, 4, 33, 14));
    // Only the last pixel, (32, 13), is shared.
    EXPECT_TRUE(moved.intersects(IRect::makeXYWH(32, 13, 5, 5)));
    // This rectangle exactly fills the gap between the two squares, x 13 to 23, so lying within
    // the bounds is not enough.
    EXPECT_FALSE(moved.intersects(IRect::makeXYWH(13, 4, 10, 10)));
}

TEST(Region, BoundaryPathScaledAndFilledAgainGivesTheRegionAtTheNewScale) {
    // The render pass turns a device region into UI units this way.
    Region device(IRect::makeXYWH(0, 0, 20, 10));
    // The tab makes the outline more than a rectangle. All coordinates are even, so halving them
    // lands on whole pixels and the comparison can be exact.
    device.op(IRect::makeXYWH(20, 4, 10, 2), Region::Op::Union);
    const Path outline = device.boundaryPath().makeTransform(Matrix::scale(0.5f, 0.5f));
    Region ui;
    // The clip only has to be larger than the outline so that it cuts nothing off.
    ui.setPath(outline, Region(IRect::makeLTRB(-100000, -100000, 100000, 100000)));
    Region expected(IRect::makeXYWH(0, 0, 10, 5));
    expected.op(IRect::makeXYWH(10, 2, 5, 1), Region::Op::Union);
    EXPECT_EQ(ui, expected);
}

TEST(Region, SetPathSamplesPixelCentresUnderTheFillRule) {
    const Region everywhere(IRect::makeLTRB(-100, -100, 100, 100));
    Path square;
    square.addRect(Rect::makeLTRB(0.4f, 0.6f, 3.6f, 2.4f));
    Region r;
    r.setPath(square, everywhere);
    // Centres 0.5 to 3.5 lie between 0.4 and 3.6, giving four columns. Of the rows only centre 1.5
    // lies between 0.6 and 2.4.
    EXPECT_EQ(r, Region(IRect::makeLTRB(0, 1, 4, 2)));

    // A square inside a square, both clockwise: a hole only under even-odd.
    Path nested;
    nested.addRect(Rect::makeLTRB(0, 0, 10, 10)).addRect(Rect::makeLTRB(3, 3, 7, 7));
    r.setPath(nested, everywhere);
    // Under the default rule the inner square has winding 2, which still counts as inside.
    EXPECT_EQ(area(r), 100);
    nested.setFillType(FillType::EvenOdd);
    r.setPath(nested, everywhere);
    // Even-odd removes the inner 4 by 4 square: 100 - 16.
    EXPECT_EQ(area(r), 84);
    EXPECT_FALSE(r.contains(5, 5));

    r.setPath(square, Region(IRect::makeLTRB(2, 0, 10, 10)));
    // The clip takes away columns 0 and 1.
    EXPECT_EQ(r, Region(IRect::makeLTRB(2, 1, 4, 2)));
    Path circle;
    circle.addCircle({0, 0}, 10);
    r.setPath(circle, everywhere);
    // The centre (0.5, 9.5) is about 9.51 from the origin, just inside; (9.5, 9.5) is about 13.4
    // away.
    EXPECT_TRUE(r.contains(0, 9));
    EXPECT_FALSE(r.contains(9, 9));
    // 316 pixel centres lie inside a circle of radius 10 about a pixel corner.
    EXPECT_NEAR(area(r), 316, 2);
}

}  // namespace
}  // namespace qm::gfx

/*
 * Checks writeVectorDrawing by reading its output back with readVectorDrawing and comparing the
 * result with the source drawing. One source is built by hand, the other comes from the SVG
 * reader, which supplies a quadratic curve and a close.
 */
#include "ui/widgets/vector_drawing_writer.h"

#include <gtest/gtest.h>

#include "ui/widgets/svg_drawing_reader.h"
#include "ui/widgets/vector_drawing_reader.h"

namespace qm {
namespace {

// A size mismatch returns from this helper before any point is indexed, but the calling test goes
// on. The tolerance allows for small rounding in the coordinates.
void expectNear(const std::vector<gfx::Point>& a, const std::vector<gfx::Point>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-4) << i;
        EXPECT_NEAR(a[i].y, b[i].y, 1e-4) << i;
    }
}

TEST(VectorDrawingWriter, RoundTripKeepsSizePathsPaintsAndFillRules) {
    DrawingData d;
    d.width = 24;
    // The fractions used here are halves and quarters, which a float holds exactly, so the size
    // and stroke width can be compared with plain equality.
    d.height = 18.5f;
    DrawingElement a;
    a.path.moveTo(1, 2).lineTo(3.25f, 4).cubicTo({5, 6}, {7, 8.5f}, {9, 10});
    a.path.setFillType(gfx::FillType::EvenOdd);
    a.fill = gfx::Paint(0xFF123456);
    a.stroke = gfx::Paint(0xFFABCDEF);
    a.stroke->setStrokeWidth(1.5f);
    DrawingElement b;
    b.path.moveTo(0, 0).lineTo(24, 18.5f);
    b.stroke = gfx::Paint(0xFF000000);
    DrawingElement unpainted;  // dropped by the reader as well
    unpainted.path.moveTo(0, 0).lineTo(1, 1);
    d.elements = {a, b, unpainted};

    const DrawingData back = readVectorDrawing(writeVectorDrawing(d));
    EXPECT_EQ(back.width, 24);
    EXPECT_EQ(back.height, 18.5f);
    // Stops the test here if the count is wrong, as the lines below index both elements. Three
    // went in; the one with neither fill nor stroke is gone.
    ASSERT_EQ(back.elements.size(), 2u);
    expectNear(back.elements[0].path.points(), a.path.points());
    EXPECT_EQ(back.elements[0].path.verbs(), a.path.verbs());
    EXPECT_EQ(back.elements[0].path.fillType(), gfx::FillType::EvenOdd);
    EXPECT_EQ(back.elements[0].fill->color(), 0xFF123456u);
    EXPECT_EQ(back.elements[0].stroke->color(), 0xFFABCDEFu);
    EXPECT_EQ(back.elements[0].stroke->strokeWidth(), 1.5f);
    EXPECT_EQ(back.elements[1].path.fillType(), gfx::FillType::Winding);
    EXPECT_FALSE(back.elements[1].fill);
    expectNear(back.elements[1].path.points(), b.path.points());
}

TEST(VectorDrawingWriter, QuadraticsBecomeEqualCubicsAndClosesLinesToTheStart) {
    const DrawingData svg =
        readSvgDrawing(R"(<svg viewBox="0 0 10 10"><path d="M0 0Q6 0 6 6Z" fill="white"/></svg>)");
    const DrawingData back = readVectorDrawing(writeVectorDrawing(svg));
    ASSERT_EQ(back.elements.size(), 1u);
    using V = gfx::Path::Verb;
    // One move, three points for the curve and one for the closing line make five. With ends (0,
    // 0) and (6, 6) and control (6, 0), the cubic controls are (4, 0) and (6, 6 - 4) = (6, 2).
    EXPECT_EQ(back.elements[0].path.verbs(), (std::vector<V>{V::Move, V::Cubic, V::Line}));
    // Controls two thirds of the way from each end to the quadratic's control.
    expectNear(back.elements[0].path.points(), {{0, 0}, {4, 0}, {6, 2}, {6, 6}, {0, 0}});
}

}  // namespace
}  // namespace qm

/*
 * Feeds byte streams, mostly built with VecBytes, to readVectorDrawing and checks the size, paths
 * and paints that come back. The reader collects path operations and paints into an element until
 * an end operation or the end of the data closes it. The tests also cover what is left out: short
 * data, elements lacking a path or a paint, and non-finite numbers. Coordinates are written with y
 * going up and come back with y going down.
 */
#include "ui/widgets/vector_drawing_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/widgets/vec_bytes.h"

namespace qm {
namespace {

using test::VecBytes;

TEST(VectorDrawingReader, HeaderOnlyGivesItsSizeAndNoElements) {
    const std::string bytes = VecBytes(12.5f, 7).str();
    // 9 header bytes plus two floats of 4 bytes each; this is the shortest data that yields a
    // size.
    ASSERT_EQ(bytes.size(), 17u);
    const DrawingData d = readVectorDrawing(bytes);
    EXPECT_EQ(d.width, 12.5f);
    EXPECT_EQ(d.height, 7.0f);
    EXPECT_TRUE(d.elements.empty());
}

TEST(VectorDrawingReader, EmptyOrShortDataGivesAnEmptyDrawing) {
    // Sixteen bytes are one short of the complete header, so even the width, whose bytes are all
    // there, must come back as 0.
    for (const std::string& bytes : {std::string(), std::string(16, 'a')}) {
        const DrawingData d = readVectorDrawing(bytes);
        EXPECT_EQ(d.width, 0);
        EXPECT_EQ(d.height, 0);
        EXPECT_TRUE(d.elements.empty());
    }
}

// Each opcode consumes its operands: after it, a triangle element must still be read intact.
TEST(VectorDrawingReader, EveryOpcodeConsumesItsOperandSize) {
    // The operand size is in bytes, not numbers: 'c' takes six floats and so 24, while 's' takes
    // three colour bytes and a float and so 7. Unknown opcodes take none.
    struct Case {
        char opcode;
        int operandBytes;
    };
    const Case cases[] = {{'m', 8},  {'l', 8},  {'L', 8}, {'c', 24}, {'C', 24}, {'v', 16}, {'V', 16},
                          {'y', 16}, {'Y', 16}, {'X', 4}, {'f', 3},  {'s', 7},  {'p', 0},  {'M', 0},
                          {'F', 0},  {'S', 0},  {'P', 0}, {'x', 0},  {'q', 0},  {'\0', 0}, {'\xff', 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("opcode ") + c.opcode);
        VecBytes bytes(10, 10);
        bytes.op(c.opcode);
        // Operands made of 'l' bytes, then one complete filled element. A reader that took too few
        // operand bytes would read the rest as line operations that swallow the next bytes; one that
        // took too many would eat into the element. Either way the triangle would not come out intact.
        for (int i = 0; i < c.operandBytes; ++i) {
            bytes.op('l');
        }
        // The first end closes whatever the tested opcode began. That element has a path or a
        // paint but never both, so it is dropped and only the triangle remains.
        bytes.end().move(1, 1).line(9, 1).line(9, 9).fill(1, 2, 3).end();
        const DrawingData d = readVectorDrawing(bytes.str());
        ASSERT_EQ(d.elements.size(), 1u);
        const DrawingElement& last = d.elements.back();
        ASSERT_TRUE(last.fill);
        // The stream holds only red, green and blue; the reader adds full opacity.
        EXPECT_EQ(last.fill->color(), 0xFF010203u);
        ASSERT_EQ(last.path.points().size(), 3u);
        // With a height of 10, the written (1, 1) comes back as (1, 9).
        EXPECT_EQ(last.path.points()[0], (gfx::Point{1, 9}));
        EXPECT_EQ(last.path.points()[2], (gfx::Point{9, 1}));
    }
}

TEST(VectorDrawingReader, YCountsFromTheBottom) {
    const DrawingData d =
        readVectorDrawing(VecBytes(10, 10).move(0, 0).line(10, 0).line(10, 10).fill(255, 0, 0).end().str());
    ASSERT_EQ(d.elements.size(), 1u);
    // Each y becomes 10 minus the written value while x is kept, so the bottom edge of the drawing
    // lands at y 10.
    const std::vector<gfx::Point> expected{{0, 10}, {10, 10}, {10, 0}};
    EXPECT_EQ(d.elements[0].path.points(), expected);
    EXPECT_EQ(d.elements[0].path.verbs().front(), gfx::Path::Verb::Move);
}

TEST(VectorDrawingReader, FillRuleFromTheXValue) {
    struct Case {
        float value;
        gfx::FillType expected;
    };
    // Zero of either sign gives Winding and the non-zero values give EvenOdd. Negative zero is
    // included because its bits differ from those of 0.0f although the two compare equal.
    for (const Case c : {Case{-0.0f, gfx::FillType::Winding}, Case{0.0f, gfx::FillType::Winding},
                         Case{1.0f, gfx::FillType::EvenOdd}, Case{-1.0f, gfx::FillType::EvenOdd}}) {
        SCOPED_TRACE(c.value);
        const DrawingData d = readVectorDrawing(
            VecBytes(10, 10).move(0, 0).line(5, 5).op('X').number(c.value).fill(0, 0, 0).end().str());
        ASSERT_EQ(d.elements.size(), 1u);
        EXPECT_EQ(d.elements[0].path.fillType(), c.expected);
    }
}

TEST(VectorDrawingReader, FillAndStrokeBeforeEndMakeOneElement) {
    const DrawingData d = readVectorDrawing(
        VecBytes(10, 10).move(0, 0).line(5, 5).fill(10, 20, 30).stroke(40, 50, 60, 2.5f).end().str());
    ASSERT_EQ(d.elements.size(), 1u);
    const DrawingElement& e = d.elements[0];
    ASSERT_TRUE(e.fill && e.stroke);
    // The colour bytes 10, 20, 30 are 0A, 14, 1E in hexadecimal, and the stroke's 40, 50, 60 are
    // 28, 32, 3C.
    EXPECT_EQ(e.fill->color(), 0xFF0A141Eu);
    EXPECT_EQ(e.fill->style(), gfx::Paint::Style::Fill);
    EXPECT_EQ(e.stroke->color(), 0xFF28323Cu);
    EXPECT_EQ(e.stroke->style(), gfx::Paint::Style::Stroke);
    EXPECT_EQ(e.stroke->strokeWidth(), 2.5f);
}

TEST(VectorDrawingReader, ElementsWithoutPathOrPaintAreDropped) {
    const DrawingData d = readVectorDrawing(VecBytes(10, 10)
                                                .move(0, 0)
                                                .line(5, 5)
                                                .end()  // no paint
                                                .fill(1, 1, 1)
                                                .end()  // no path
                                                .move(1, 1)
                                                .line(2, 2)
                                                .stroke(9, 9, 9, 1)  // ended by the end of the data
                                                .str());
    ASSERT_EQ(d.elements.size(), 1u);
    EXPECT_TRUE(d.elements[0].stroke);
    // The fill given to the dropped second element must not carry over into the one that follows.
    EXPECT_FALSE(d.elements[0].fill);
}

TEST(VectorDrawingReader, CurvesTakeTheCurrentPointAcrossElements) {
    VecBytes bytes(10, 10);
    // Ends at (4, 4), which must outlive this element because the next one opens with a curve
    // rather than a move.
    bytes.move(2, 2).line(4, 4).fill(0, 0, 0).end();
    // 'v' in the next element: its first control is the point where the last element ended.
    bytes.op('v').number(6).number(6).number(8).number(8).op('y').number(1).number(1).number(3).number(3);
    bytes.fill(0, 0, 0).end();
    const DrawingData d = readVectorDrawing(bytes.str());
    ASSERT_EQ(d.elements.size(), 2u);
    const auto& pts = d.elements[1].path.points();
    // An injected move at the origin, then the two cubics.
    ASSERT_EQ(pts.size(), 7u);
    // Seven points are one for the move and three for each cubic. In 'v' the current point serves
    // as the first control, followed by (6, 6) and (8, 8), each with its y flipped.
    EXPECT_EQ(pts[1], (gfx::Point{4, 6}));  // the current point (4, 4) from the bottom
    EXPECT_EQ(pts[2], (gfx::Point{6, 4}));
    EXPECT_EQ(pts[3], (gfx::Point{8, 2}));
    EXPECT_EQ(pts[4], (gfx::Point{1, 9}));
    EXPECT_EQ(pts[5], (gfx::Point{3, 7}));  // second control is the end point
    EXPECT_EQ(pts[6], (gfx::Point{3, 7}));
}

TEST(VectorDrawingReader, NonFiniteValuesEmptyTheirElementOrDrawing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Without an end operation this element would normally still be closed by the end of the data,
    // so its absence is due to the NaN width alone.
    EXPECT_TRUE(
        readVectorDrawing(VecBytes(nan, 10).move(0, 0).line(1, 1).fill(0, 0, 0).str()).elements.empty());
    const DrawingData infinite =
        readVectorDrawing(VecBytes(10, inf).move(0, 0).line(1, 1).fill(0, 0, 0).str());
    EXPECT_TRUE(infinite.elements.empty());
    // The width itself was valid, but an infinite height empties the whole drawing, size included.
    EXPECT_EQ(infinite.width, 0);

    const DrawingData d = readVectorDrawing(VecBytes(10, 10)
                                                .move(0, nan)
                                                .line(1, 1)
                                                .fill(0, 0, 0)
                                                .end()
                                                .move(0, 0)
                                                .line(1, 1)
                                                .stroke(0, 0, 0, inf)
                                                .end()
                                                .move(0, 0)
                                                .line(2, 2)
                                                .fill(0, 0, 0)
                                                .end()
                                                .str());
    // The NaN coordinate removes the first element and the infinite stroke width the second.
    // Reading goes on after both, and the point (2, 2) of the third comes back as (2, 8).
    ASSERT_EQ(d.elements.size(), 1u);
    EXPECT_EQ(d.elements[0].path.points()[1], (gfx::Point{2, 8}));
}

// Every prefix of a valid file, copied into a heap block of exactly its size, so that AddressSanitizer
// sees any read past the end.
TEST(VectorDrawingReader, CutAtEveryLengthReadsNothingPastTheEnd) {
    VecBytes bytes(16, 16);
    // The curve's six floats follow in the loop. Curves, fill rule and both paints are all used so
    // that cuts fall inside operands of different sizes.
    bytes.move(1, 1).line(15, 1).op('c');
    for (float v : {2.f, 3.f, 4.f, 5.f, 6.f, 7.f}) {
        bytes.number(v);
    }
    bytes.op('X').number(1).fill(1, 2, 3).stroke(4, 5, 6, 1.5f).end();
    bytes.move(2, 2)
        .op('v')
        .number(1)
        .number(2)
        .number(3)
        .number(4)
        .op('y')
        .number(5)
        .number(6)
        .number(7)
        .number(8);
    bytes.fill(9, 9, 9).end();
    const std::string& whole = bytes.str();
    const std::size_t full = readVectorDrawing(whole).elements.size();
    // Fixes the count for the complete data first; the bounds in the loop would mean little if the
    // whole stream gave no elements.
    ASSERT_EQ(full, 2u);
    std::size_t previous = 0;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        // The empty prefix still gets a one-byte block, while the view passed to the reader has
        // length 0.
        const auto block = std::make_unique<char[]>(length == 0 ? 1 : length);
        std::copy(whole.begin(), whole.begin() + std::ptrdiff_t(length), block.get());
        const DrawingData d = readVectorDrawing(std::string_view(block.get(), length));
        // Cutting never adds elements, and a longer prefix never has fewer.
        EXPECT_LE(d.elements.size(), full) << length;
        // An element counts as soon as it has a path and a paint, since the end of the data closes
        // it, and further bytes must not take it away again.
        EXPECT_GE(d.elements.size(), previous) << length;
        previous = d.elements.size();
    }
    // The loop includes the full length, so its last pass reads the whole stream and must reach
    // the full count.
    EXPECT_EQ(previous, full);
}

}  // namespace
}  // namespace qm

/*
 * Feeds small SVG texts to the reader and compares the resulting size, paths and paints. The
 * lower-level helpers for path data, colours and numbers are also called directly, which pins down
 * their handling of bad input apart from the document around them. Most tests are tables of cases
 * run in a loop, with SCOPED_TRACE naming the failing row. Two outcomes of bad markup are kept
 * apart: some errors discard the whole drawing, while others end reading and keep the elements
 * read so far.
 */
#include "ui/widgets/svg_drawing_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ui/widgets/svg_color.h"
#include "ui/widgets/svg_number.h"
#include "ui/widgets/svg_path_data.h"
#include "ui/widgets/vector_drawing_reader.h"

namespace qm {
namespace {

using Points = std::vector<gfx::Point>;
using Verb = gfx::Path::Verb;

TEST(SvgDrawingReader, RedTriangleFilledEvenOdd) {
    // This goes through readVectorDrawing, while the tests below call readSvgDrawing, so it shows
    // that SVG text also arrives at the right result through the general entry point.
    const DrawingData d =
        readVectorDrawing(R"(<svg viewBox="0 0 24 24"><path d="M2 2L22 2L12 20Z" fill="#ff0000"/></svg>)");
    EXPECT_EQ(d.width, 24);
    EXPECT_EQ(d.height, 24);
    ASSERT_EQ(d.elements.size(), 1u);
    const DrawingElement& e = d.elements[0];
    ASSERT_TRUE(e.fill);
    EXPECT_EQ(e.fill->color(), 0xFFFF0000u);
    EXPECT_FALSE(e.stroke);
    EXPECT_EQ(e.path.fillType(), gfx::FillType::EvenOdd);
    EXPECT_EQ(e.path.points(), (Points{{2, 2}, {22, 2}, {12, 20}}));
    EXPECT_EQ(e.path.verbs().back(), Verb::Close);
}

TEST(SvgDrawingReader, ViewBoxSplitsAtSingleSpaces) {
    struct Case {
        const char* viewBox;
        float width, height;
    };
    // The third and fourth fields become width and height. In "0 0  24 16" the double space makes
    // an empty third field that counts as 0, so 24 moves into the height. Missing fields are 0
    // too. Fields are read as attribute numbers, so a unit is ignored and 4e1 is 40.
    for (const Case c : {Case{"0 0 24 16", 24, 16}, Case{"0 0  24 16", 0, 24}, Case{"0 0", 0, 0},
                         Case{"1 2 3.5px 4e1", 3.5f, 40}, Case{"", 0, 0}}) {
        SCOPED_TRACE(c.viewBox);
        const DrawingData d = readSvgDrawing(std::string("<svg viewBox=\"") + c.viewBox + "\"></svg>");
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
    }
}

TEST(SvgDrawingReader, PathData) {
    struct Case {
        const char* d;
        Points points;  // empty: the path is empty
    };
    // A reflected control point is twice the current point minus the previous control. For S after
    // a cubic with second control (2, 1) and current point (2, 0) that is (4 - 2, 0 - 1) = (2,
    // -1). For T after Q, (1, 1) about (2, 0) gives (3, -1), and the next T reflects that about
    // (4, 0) to (5, 1). Where nothing is reflected, the current point itself is the control and
    // appears twice. A syntax error empties the whole path, including the segments before it.
    const Case cases[] = {
        {"M 10 10 20 20", {}},  // a move does not repeat
        {"M10 10 L20 20 30 30", {{10, 10}, {20, 20}, {30, 30}}},
        {"m1 1 l2 0 0 2", {{1, 1}, {3, 1}, {3, 3}}},
        {"M1 1 H5 V7 h-1 v-2", {{1, 1}, {5, 1}, {5, 7}, {4, 7}, {4, 5}}},
        {"M0,0C1,2,3,4,5,6", {{0, 0}, {1, 2}, {3, 4}, {5, 6}}},
        // S after C reflects the second control about the current point.
        {"M0 0C0 1 2 1 2 0S4 -1 4 0", {{0, 0}, {0, 1}, {2, 1}, {2, 0}, {2, -1}, {4, -1}, {4, 0}}},
        {"M0 0c0 1 2 1 2 0s2 -1 2 0", {{0, 0}, {0, 1}, {2, 1}, {2, 0}, {2, -1}, {4, -1}, {4, 0}}},
        // S after L starts at the current point.
        {"M0 0L2 0S4 -1 4 0", {{0, 0}, {2, 0}, {2, 0}, {4, -1}, {4, 0}}},
        // S after Q does not reflect: only cubics count for S.
        {"M0 0Q1 1 2 0S4 -1 4 0", {{0, 0}, {1, 1}, {2, 0}, {2, 0}, {4, -1}, {4, 0}}},
        // T after Q or T reflects; repeating T keeps reflecting.
        {"M0 0Q1 1 2 0T4 0 6 0", {{0, 0}, {1, 1}, {2, 0}, {3, -1}, {4, 0}, {5, 1}, {6, 0}}},
        {"M0 0q1 1 2 0t2 0", {{0, 0}, {1, 1}, {2, 0}, {3, -1}, {4, 0}}},
        // T after C does not reflect.
        {"M0 0C0 1 2 1 2 0T4 0", {{0, 0}, {0, 1}, {2, 1}, {2, 0}, {2, 0}, {4, 0}}},
        {"M1 1L2 2Z", {{1, 1}, {2, 2}}},
        {"M0 0A1 1 0 0 1 5 5", {}},  // arc numbers where a command is expected
        {"M0 0L1e1 0", {}},          // exponents are not part of numbers
        {"M0 0L1 1 K", {}},          // a stray letter
        {"M0 0L+1 1", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        const gfx::Path path = readSvgPathData(c.d);
        EXPECT_EQ(path.points(), c.points);
        // An error must leave no verbs behind either, so emptiness is checked apart from the
        // points.
        EXPECT_EQ(path.isEmpty(), c.points.empty());
    }
}

TEST(SvgDrawingReader, Colors) {
    struct Case {
        const char* text;
        std::optional<gfx::Color> color;
    };
    // Three hex digits are doubled, so 1a2 becomes 11AA22. Longer values use the first six digits,
    // and four digits are no colour. An invalid digit counts as 0: in 12g4zz the pairs give 12, 04
    // and 00. The rgb form clamps to 0..255, so 300 becomes 255 and -4 becomes 0, and it fills
    // missing components with 0 once there is at least one. The result is opaque whenever there is
    // one.
    const Case cases[] = {
        {"#ffffff", 0xFFFFFFFF}, {"#FFF", 0xFFFFFFFF},         {"#fff", 0xFFFFFFFF},
        {"#1a2", 0xFF11AA22},    {"#12345678", 0xFF123456},    {"#12g4zz", 0xFF120400},
        {"#1234", std::nullopt}, {"rgb(1, 2, 3)", 0xFF010203}, {"rgb(300,-4,255)", 0xFFFF00FF},
        {"rgb(7)", 0xFF070000},  {"rgb(", std::nullopt},       {"white", 0xFFFFFFFF},
        {"black", std::nullopt}, {"none", std::nullopt},       {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseSvgColor(c.text), c.color);
    }
}

TEST(SvgDrawingReader, Numbers) {
    struct Case {
        const char* text;
        float attribute;   // as an attribute value
        float pathNumber;  // as a number of path data
    };
    // The two readers differ on exponents and on a leading plus: 1e2 is 100 as an attribute, but
    // path data stops at the e and yields 1. For 1e99 the attribute overflows a float and gives 0,
    // while path data again reads just the 1. An incomplete exponent as in 2e is ignored by both,
    // and text that is no decimal number gives 0.
    const Case cases[] = {
        {"12.5", 12.5f, 12.5f},
        {"-3", -3, -3},
        {" 4px", 4, 4},
        {"1e2", 100, 1},
        {"+7", 7, 0},
        {".5", 0.5f, 0.5f},
        {"inf", 0, 0},
        {"nan", 0, 0},
        {"0x10", 0, 0},
        {"", 0, 0},
        {"1e99", 0, 1},
        {"2e", 2, 2},
        {"99999999999999999999999999999999999999999", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readSvgAttributeNumber(c.text), c.attribute);
        // The reader advances this position, so it starts again at 0 for each text.
        std::size_t at = 0;
        EXPECT_EQ(readSvgNumber(c.text, at), c.pathNumber);
    }
    std::size_t at = 0;
    const std::string_view list = " 1, 2 ,3";
    EXPECT_EQ(readSvgNumber(list, at), 1);
    // The 1 is at index 1, and the comma and space after it are consumed, which leaves the
    // position on the 2 at index 4.
    EXPECT_EQ(at, 4u);  // separators after the number are skipped
    EXPECT_EQ(readSvgNumber(list, at), 2);
    EXPECT_EQ(readSvgNumber(list, at), 3);
    EXPECT_EQ(at, list.size());
}

// Gives an empty optional for an element without a fill, so that presence and colour can be
// compared in one step.
std::optional<gfx::Color> fillOf(const DrawingElement& e) {
    return e.fill ? std::optional(e.fill->color()) : std::nullopt;
}

TEST(SvgDrawingReader, DocumentStructure) {
    struct Case {
        const char* name;
        const char* svg;
        std::size_t elements;
        std::optional<gfx::Color> firstFill;
    };
    // An own fill of none reads as no colour, so the group's fill still applies to the element. On
    // a group, though, a later unreadable value clears the earlier one. A bad attribute costs the
    // element all its attributes, but the element itself remains. Tag mismatches, a surplus
    // closing tag and a nested svg empty the drawing even when a path was already read, whereas
    // text or a comment containing '>' only stops the reading there.
    const Case cases[] = {
        {"inherited group fill", R"(<svg><g fill="#00ff00"><path d="M0 0L1 1"/></g></svg>)", 1, 0xFF00FF00},
        {"inherited past an own none", R"(<svg><g fill="#00ff00"><path d="M0 0L1 1" fill="none"/></g></svg>)",
         1, 0xFF00FF00},
        {"innermost group wins",
         R"(<g fill="#0000ff"><g fill="#00ff00"><rect width="1" height="1"/></g></g>)", 1, 0xFF00FF00},
        {"own fill wins", R"(<g fill="#00ff00"><rect width="1" height="1" fill="white"/></g>)", 1,
         0xFFFFFFFF},
        {"a later readable value of the group replaces",
         R"(<g fill="#00ff00" style="fill:#0000ff"><rect width="1" height="1"/></g>)", 1, 0xFF0000FF},
        {"a later unreadable value takes the group's fill back",
         R"(<g fill="#00ff00" style="fill:none"><rect width="1" height="1"/></g>)", 1, std::nullopt},
        {"a real attribute beats a style declaration",
         R"(<rect fill="#ff0000" style="fill:#0000ff" width="1"/>)", 1, 0xFFFF0000},
        {"style declarations count", R"(<rect style="stroke: white; fill:  #00f" width="1"/>)", 1,
         0xFF0000FF},
        {"a malformed attribute drops every attribute", R"(<rect fill="#ff0000" width='3'/>)", 1,
         std::nullopt},
        {"a missing equals sign drops every attribute", R"(<rect fill="#ff0000" width/>)", 1, std::nullopt},
        {"mismatched closing tag", R"(<svg><g><path d="M0 0L1 1" fill="white"/></svg></g>)", 0, std::nullopt},
        {"closing tag with nothing open", R"(<path d="M0 0L1 1" fill="white"/></g>)", 0, std::nullopt},
        {"inner svg", R"(<svg><path d="M0 0L1 1" fill="white"/><svg></svg></svg>)", 0, std::nullopt},
        {"a comment holding '>' ends reading",
         R"(<svg><path d="M0 0L1 1" fill="white"/><!-- a > b --><path d="M0 0L2 2"/></svg>)", 1, 0xFFFFFFFF},
        {"character data ends reading", R"(<svg><path d="M0 0L1 1"/>text<path d="M0 0L1 1"/></svg>)", 1,
         std::nullopt},
        {"declarations and comments are skipped",
         R"(<?xml version="1.0"?><!-- icon --><svg><circle r="2" fill="white"/></svg>)", 1, 0xFFFFFFFF},
        {"unknown elements draw nothing", R"(<svg><line x1="0"/><ellipse/><text>)", 0, std::nullopt},
        {"elements whatever their paint", R"(<svg><path d="M0 0L1 1"/><path d="junk" fill="white"/></svg>)",
         2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawingData d = readSvgDrawing(c.svg);
        // This has to be fatal, because the first element is indexed below.
        ASSERT_EQ(d.elements.size(), c.elements);
        if (c.elements > 0) {
            EXPECT_EQ(fillOf(d.elements[0]), c.firstFill);
        }
    }
}

TEST(SvgDrawingReader, SelfClosingElementsAreNotPushed) {
    // Were the self-closing g or path pushed, the closing tag would not match the svg and the drawing
    // would be empty; the fill of a pushed g would reach the rect.
    for (const char* svg : {R"(<svg viewBox="0 0 4 4"><g/><rect width="1" height="1"/></svg>)",
                            R"(<svg viewBox="0 0 4 4"><g fill="white" /><rect width="1" height="1"/></svg>)",
                            R"(<svg viewBox="0 0 4 4"><path/><rect width="1" height="1"/></svg>)"}) {
        SCOPED_TRACE(svg);
        const DrawingData d = readSvgDrawing(svg);
        EXPECT_EQ(d.width, 4);
        // The comparison adds 1 for the text with a path, since a path without data still yields
        // an element: 2 there and 1 for the two texts with g.
        ASSERT_EQ(d.elements.size(), 1u + (std::string_view(svg).find("<path") != std::string_view::npos));
        EXPECT_FALSE(d.elements.back().fill);
    }
}

// One document holds each supported shape once, with a second rect for rounding, and the elements
// are checked by their document order.
TEST(SvgDrawingReader, Shapes) {
    const DrawingData d = readSvgDrawing(
        R"(<svg><rect x="1" y="2" width="3" height="4" fill="white"/><rect width="10" height="10" rx="2" fill="white"/>)"
        R"(<circle x="5" y="6" r="2" fill="white"/><polygon points="0,0 4,0 4,4" fill="white"/>)"
        R"(<polyline points="0 0, 4 0, 4 4" stroke="white"/></svg>)");
    ASSERT_EQ(d.elements.size(), 5u);
    // The right and bottom edges are position plus size: 1 + 3 = 4 and 2 + 4 = 6.
    EXPECT_EQ(d.elements[0].path.bounds(), gfx::Rect::makeLTRB(1, 2, 4, 6));
    EXPECT_EQ(d.elements[0].path.fillType(), gfx::FillType::Winding);
    // Rounded: curves at the corners, ry taken from rx.
    const auto& verbs = d.elements[1].path.verbs();
    EXPECT_TRUE(
        std::any_of(verbs.begin(), verbs.end(), [](Verb v) { return v == Verb::Quad || v == Verb::Cubic; }));
    EXPECT_EQ(d.elements[1].path.bounds(), gfx::Rect::makeWH(10, 10));
    // Centre (5, 6) with radius 2 spans 3..7 across and 4..8 down.
    EXPECT_EQ(d.elements[2].path.bounds(), gfx::Rect::makeLTRB(3, 4, 7, 8));
    EXPECT_EQ(d.elements[2].path.fillType(), gfx::FillType::Winding);
    EXPECT_EQ(d.elements[3].path.points(), (Points{{0, 0}, {4, 0}, {4, 4}}));
    EXPECT_EQ(d.elements[3].path.verbs().back(), Verb::Close);
    EXPECT_EQ(d.elements[3].path.fillType(), gfx::FillType::EvenOdd);
    // Polygon and polyline share the point list syntax; only the polygon gets a closing verb, so
    // the polyline must still end in a line.
    EXPECT_EQ(d.elements[4].path.verbs().back(), Verb::Line);
    ASSERT_TRUE(d.elements[4].stroke);
    EXPECT_EQ(d.elements[4].stroke->strokeWidth(), 0);  // a hairline
}

TEST(SvgDrawingReader, GroupMatricesApplyInnerFirst) {
    // Inner: scale by 2; outer: move right by 10. Inner first gives (12, 2) for (1, 1); the other order
    // would give (22, 2).
    const DrawingData d = readSvgDrawing(
        R"x(<svg><g transform="matrix(1,0,0,1,10,0)"><g transform="matrix(2,0,0,2,0,0)">)x"
        R"x(<path d="M1 1L2 2" fill="white"/></g></g><g transform="matrix(1,0"><path d="M1 1L2 2"/></g></svg>)x");
    // Both paths are kept, also the one under the incomplete matrix. That group is a sibling of
    // the first, so the move by 10 does not reach it.
    ASSERT_EQ(d.elements.size(), 2u);
    // The second point goes the same way: (2, 2) is scaled to (4, 4) and then moved to (14, 4).
    EXPECT_EQ(d.elements[0].path.points(), (Points{{12, 2}, {14, 4}}));
    // A short matrix: missing numbers count as 0, flattening the path onto the origin.
    EXPECT_EQ(d.elements[1].path.points(), (Points{{1, 0}, {2, 0}}));
}

// The nesting goes beyond the depth the reader accepts. The path before the groups survives, the
// one inside them is not reached, and the groups left open do not discard the drawing.
TEST(SvgDrawingReader, DeepNestingEndsReadingWithWhatWasRead) {
    std::string svg = "<svg><path d=\"M0 0L1 1\" fill=\"white\"/>";
    for (int i = 0; i < 300; ++i) {
        svg += "<g>";
    }
    svg += "<path d=\"M0 0L1 1\"/>";
    const DrawingData d = readSvgDrawing(svg);
    EXPECT_EQ(d.elements.size(), 1u);
}

TEST(SvgDrawingReader, HugeNumbersGiveFiniteGeometry) {
    // The numbers themselves fit a float, whose limit is about 3.4e38, but the sum 3e38 + 3e38 and
    // the scaling by the matrix do not. The path writes its number out in digits because path data
    // takes no exponent.
    const DrawingData d = readSvgDrawing(
        R"x(<g transform="matrix(3e38,0,0,3e38,0,0)"><rect x="3e38" width="3e38" height="1" fill="white"/>)x"
        R"(<path d="M 340000000000000000000000000000000000000 1 L 1 1"/></g>)");
    // Only finiteness is required. Whether such elements are kept or dropped is left open, so the
    // count is not checked.
    for (const DrawingElement& e : d.elements) {
        EXPECT_TRUE(e.path.isFinite());
    }
}

}  // namespace
}  // namespace qm

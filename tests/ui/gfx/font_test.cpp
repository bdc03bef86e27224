/*
 * Measures text with a synthetic typeface whose proportions are fixed, so that each expected
 * number can be worked out by hand and no font file is needed. Advances, ink bounds and metrics
 * all scale linearly with the font size.
 */
#include "ui/gfx/font.h"

#include <gtest/gtest.h>

#include "ui/gfx/fixed_typeface.h"

namespace qm::gfx {
namespace {

using namespace std::string_view_literals;

Font fixedFont(float size) {
    return Font(std::make_shared<FixedTypeface>(0.5f, 0.75f, 0.25f), size);
}

TEST(Font, MeasuresTheSumOfAdvancesAndTheJoinedInkBounds) {
    struct Case {
        std::u32string text;
        float size;
        float advance;
        Rect bounds;
    };
    const Case cases[] = {
        {U"", 10, 0, Rect()},
        {U"a", 10, 5, Rect::makeLTRB(0, -7.5f, 5, 2.5f)},
        {U"abc", 10, 15, Rect::makeLTRB(0, -7.5f, 15, 2.5f)},
        {U"abcd", 8, 16, Rect::makeLTRB(0, -6, 16, 2)},
        // Longer than the pieces it is measured in.
        {std::u32string(63, U'a').append(1, U' ').append(136, U'b'), 2, 200,
         Rect::makeLTRB(0, -1.5f, 200, 0.5f)},
    };
    for (const Case& c : cases) {
        // Starts with a non-empty rectangle, so that the empty text shows the bounds being
        // overwritten and not joined to what was there.
        Rect bounds = Rect::makeLTRB(1, 2, 3, 4);
        EXPECT_FLOAT_EQ(fixedFont(c.size).measureText(c.text, &bounds), c.advance);
        EXPECT_EQ(bounds, c.bounds) << c.text.size() << " characters";
    }
}

TEST(Font, MapsEveryCharacterToOneGlyphWithoutShaping) {
    const Font font = fixedFont(20);
    // "fi" stays two glyphs; the NUL character is the missing glyph.
    const std::vector<GlyphId> glyphs = font.textToGlyphs(U"fi\0x"sv);
    // The sv suffix keeps the length of the literal; read as a plain C string the text would end
    // at the NUL after two characters.
    EXPECT_EQ(glyphs, (std::vector<GlyphId>{1, 1, 0, 1}));
    std::vector<float> widths(glyphs.size());
    std::vector<Rect> bounds(glyphs.size());
    font.getWidthsBounds(glyphs, widths, bounds);
    EXPECT_EQ(widths, (std::vector<float>{10, 10, 10, 10}));
    EXPECT_EQ(bounds[3], Rect::makeLTRB(0, -15, 10, 5));
}

TEST(Font, KeepsItsSizeAgainstUnusableValues) {
    Font font = fixedFont(10);
    // Negative and infinite sizes are ignored and leave 10 in place, whereas zero is accepted and
    // makes text measure 0.
    font.setSize(-1);
    font.setSize(std::numeric_limits<float>::infinity());
    EXPECT_EQ(font.size(), 10);
    font.setSize(0);
    EXPECT_EQ(font.measureText(U"abc"), 0);
}

TEST(Font, ReportsTheFacesMetricsAtItsSize) {
    const FontMetrics m = fixedFont(20).getMetrics();
    EXPECT_FLOAT_EQ(m.ascent, -15);
    EXPECT_FLOAT_EQ(m.descent, 5);
    EXPECT_TRUE(m.underlineValid);
    EXPECT_FLOAT_EQ(m.underlineThickness, 1);
}

}  // namespace
}  // namespace qm::gfx

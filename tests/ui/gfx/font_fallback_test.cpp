/*
 * Follows characters from text to glyph ids when the font's own typeface may lack them, and checks
 * that a fallback face supplies, measures and draws them. A glyph id carries its face in the bits
 * from Font::kFaceShift upwards, and faceOf splits it again into the face and that face's own
 * glyph id. The set of fallback faces belongs to the shared FontManager, so a test selects it
 * before it maps any text. One test reads the fonts installed on the system, the others a fixed
 * test set.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ci_skip.h"
#include "tests/support/test_fonts.h"
#include "tests/ui/gfx/pixel_probe.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/font.h"
#include "ui/gfx/font_manager.h"

namespace qm::gfx {
namespace {

class FontFallbackTest : public ::testing::Test {
  protected:
    // The manager is one object for the whole process, so a set chosen by one test would otherwise
    // stay in force for the next.
    void TearDown() override { FontManager::instance().useSystemFonts(); }

    static Font roboto() { return Font(FontManager::instance().makeFromFile(qm::test::robotoFile("Roboto-Regular"), 0), 12); }
};

// Asks for read permission, not mere existence: a font file that is present but unreadable counts
// as missing.
bool installed(const char* file) {
    return ::access(file, R_OK) == 0;
}

TEST_F(FontFallbackTest, EveryScriptOfAMixedSampleGetsAGlyphFromSomeFace) {
    // Installed from scripts/packages.txt; the system's own set is read.
    for (const char* file : {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                             "/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
                             "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
                             "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"}) {
        if (!installed(file)) {
            QM_SKIP_OR_FAIL_UNDER_CI() << "needs the fallback fonts of scripts/packages.txt: " << file;
        }
    }
    FontManager::instance().useSystemFonts();
    const Font font = roboto();
    ASSERT_NE(font.typeface(), nullptr);
    const std::u32string samples[] = {
        U"日本語のテキスト", U"中文字体", U"한국어 글꼴", U"العربية",  U"עברית",
        U"हिन्दी",           U"ภาษาไทย",   U"Ελληνικά",    U"Кириллица", U"\U0001F600\U0001F3B9",
    };
    for (const std::u32string& sample : samples) {
        const std::vector<GlyphId> glyphs = font.textToGlyphs(sample);
        // Mapping gives one glyph per code point, so index i names the same character in both
        // sequences. The space in the Korean sample has to find a glyph too.
        for (std::size_t i = 0; i < sample.size(); ++i) {
            const char32_t c = sample[i];
            EXPECT_NE(glyphs[i], 0u) << "U+" << std::hex << std::uint32_t(c) << " is the missing glyph";
            GlyphId own = 0;
            const auto face = font.faceOf(glyphs[i], &own);
            ASSERT_NE(face, nullptr) << std::hex << std::uint32_t(c);
            // Looks the character up again in the face that faceOf named. Equal ids show that the
            // face bits and the face's own id were packed and split without loss.
            EXPECT_EQ(face->glyphForChar(c), own) << std::hex << std::uint32_t(c);
        }
        Rect ink;
        EXPECT_GT(font.measureText(sample, &ink), 0) << sample.size();
        EXPECT_FALSE(ink.isEmpty()) << sample.size();
    }

    // Drawn, every sample puts ink where it was measured to: a fallback face draws its own glyphs.
    auto surface = RasterSurface::make({360, 24 * int(std::size(samples)) + 8});
    ASSERT_NE(surface, nullptr);
    surface->canvas().clear(0xFF202428);
    // The same typeface at size 18, which leaves room in rows that are 24 pixels apart.
    const Font large(font.typeface(), 18);
    for (std::size_t row = 0; row < std::size(samples); ++row) {
        // Base lines run from 24 for the first sample to 240 for the tenth, on a surface 24 * 10 +
        // 8 = 248 pixels high.
        const float base = 24 * float(row + 1);
        surface->canvas().drawSimpleText(samples[row], 8, base, large, Paint(0xFFFFFFFF));
        Rect ink;
        large.measureText(samples[row], &ink);
        int lit = 0;
        // Ink bounds are relative to the pen position, so the pen's 8 and the base line are added
        // back to get surface pixels.
        for (int x = 8 + int(ink.left); x < 8 + int(ink.right); ++x) {
            for (int y = int(base + ink.top); y < int(base + ink.bottom); ++y) {
                lit += test::colorAt(*surface, x, y) != 0xFF202428u ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 10) << "row " << row;
    }
    ASSERT_TRUE(surface->makeImageSnapshot()->writePng(test::outputPng("font-fallback.png").c_str()));
}

TEST_F(FontFallbackTest, AFaceOfTheSetThatHasTheCharacterDrawsIt) {
    // Has to come before the mapping below: with the system's fonts the outcome would depend on
    // the machine.
    qm::test::useTestFontSet();
    const Font font = roboto();
    struct Case {
        char32_t c;
        bool fromFallback;
    };
    // Roboto has Latin and Greek; DejaVu has the mathematical signs; no face of the set has Thai.
    const Case cases[] = {{U'a', false}, {U'λ', false}, {U'∀', true}, {U'⊕', true}, {U'ก', false}};
    for (const Case& c : cases) {
        const GlyphId glyph = font.textToGlyphs(std::u32string(1, c.c))[0];
        // The shift binds tighter than the comparison. Face bits of zero stand for the font's own
        // typeface, which is also what the Thai character reports, because its id is plain 0.
        EXPECT_EQ(glyph >> Font::kFaceShift != 0, c.fromFallback) << std::hex << std::uint32_t(c.c);
        GlyphId own = 0;
        const auto face = font.faceOf(glyph, &own);
        ASSERT_NE(face, nullptr);
        // Holds for the Thai character as well: both sides are then 0, the missing glyph.
        EXPECT_EQ(own, face->glyphForChar(c.c));
        if (c.fromFallback) {
            // rfind with position 0 can match only at the start, so this is a prefix test that
            // accepts both "DejaVu Sans" and "DejaVu Serif".
            EXPECT_EQ(face->familyName().rfind("DejaVu", 0), 0u) << face->familyName();
            EXPECT_NE(own, 0u);
        }
    }
    // Without a face that has it the character keeps the typeface's missing glyph.
    EXPECT_EQ(font.textToGlyphs(U"ก")[0], 0u);

    // A fallback glyph is drawn by its own face, at the pen position the measuring gave.
    std::vector<float> widths(2);
    // The widths are sized to the two glyphs beforehand; the empty last argument asks for no
    // bounds.
    font.getWidthsBounds(font.textToGlyphs(U"a∀"), widths, {});
    EXPECT_GT(widths[1], 0);
    EXPECT_FLOAT_EQ(font.measureText(U"a∀"), widths[0] + widths[1]);
}

TEST_F(FontFallbackTest, DefaultIgnorableCharactersTakeNoRoomAndDrawNothing) {
    qm::test::useTestFontSet();
    const Font font = roboto();
    const std::u32string ignorable =
        U"\u00AD\u034F\u061C\u180E\u200B\u200C\u200D\u200E\u202A\u2060\u2064\uFE0F\uFEFF\U000E0001\U000E0100";
    const std::vector<GlyphId> glyphs = font.textToGlyphs(ignorable);
    for (std::size_t i = 0; i < ignorable.size(); ++i) {
        // The invisible glyph is an id of its own, apart from 0 for a missing glyph. It belongs to
        // no face, so whoever calls faceOf must be ready for null.
        EXPECT_EQ(glyphs[i], Font::kInvisibleGlyph) << std::hex << std::uint32_t(ignorable[i]);
        EXPECT_EQ(font.faceOf(glyphs[i]), nullptr);
    }
    Rect ink;
    EXPECT_EQ(font.measureText(ignorable, &ink), 0);
    EXPECT_TRUE(ink.isEmpty());
    // Around them the text measures as without them; their neighbours are ordinary characters.
    EXPECT_FLOAT_EQ(font.measureText(U"ab\u200Dcd\u00ADe"), font.measureText(U"abcde"));
    // These sit right beside ignorable characters or their blocks, such as U+00AC before the soft
    // hyphen U+00AD and U+200A before U+200B. A range that reaches one too far would swallow them.
    for (const char32_t c : {U'\u00AC', U'\u200A', U'\u2010', U'\u2070', U'\uFE10'}) {
        EXPECT_NE(font.textToGlyphs(std::u32string(1, c))[0], Font::kInvisibleGlyph) << std::hex << std::uint32_t(c);
    }
}

}  // namespace
}  // namespace qm::gfx

/*
 * Opens real font files through FreeType and checks the style, character map, measurements and
 * metrics that come out. Loading goes through makeFromFile or makeFromData, and both answer with
 * null when there is no usable face, so the result is checked before a face is used directly. A
 * face made from memory shares ownership of the bytes, because they are still read when glyphs are
 * drawn later. Most limits are ranges, as the exact values belong to the fonts.
 */
#include "ui/gfx/freetype_typeface.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/test_fonts.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/font.h"
#include "ui/gfx/raster_surface.h"

namespace qm::gfx {
namespace {

// Reads the whole file in binary mode, so no byte is translated. A file that cannot be opened
// gives an empty string and not null, and makeFromData refuses that as well.
std::shared_ptr<const std::string> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                               std::istreambuf_iterator<char>());
}

TEST(FreeTypeTypeface, ReadsFamilyAndStyleFromTheFace) {
    struct Case {
        std::string face;
        int weight;
        FontStyle::Slant slant;
    };
    const Case cases[] = {
        {"Roboto-Regular", 400, FontStyle::Slant::Upright},
        {"Roboto-Italic", 400, FontStyle::Slant::Italic},
        {"Roboto-Bold", 700, FontStyle::Slant::Upright},
        {"Roboto-BoldItalic", 700, FontStyle::Slant::Italic},
        {"Roboto-Light", 300, FontStyle::Slant::Upright},
    };
    for (const Case& c : cases) {
        const auto face = FreeTypeTypeface::makeFromFile(test::robotoFile(c.face), 0);
        ASSERT_NE(face, nullptr) << c.face;
        EXPECT_EQ(face->familyName(), "Roboto");
        EXPECT_EQ(face->fontStyle().weight, c.weight) << c.face;
        EXPECT_EQ(face->fontStyle().slant, c.slant) << c.face;
        EXPECT_EQ(face->fontStyle().width, 5);
    }
}

TEST(FreeTypeTypeface, RefusesBytesThatHoldNoFace) {
    // Wrong contents, an empty string, a null pointer and a missing path all end in the same null
    // result, so a caller needs one check only.
    EXPECT_EQ(FreeTypeTypeface::makeFromData(std::make_shared<const std::string>("not a font"), 0), nullptr);
    EXPECT_EQ(FreeTypeTypeface::makeFromData(std::make_shared<const std::string>(), 0), nullptr);
    EXPECT_EQ(FreeTypeTypeface::makeFromData(nullptr, 0), nullptr);
    EXPECT_EQ(FreeTypeTypeface::makeFromFile("/nonexistent/font.ttf", 0), nullptr);
    // A face index the file does not have.
    EXPECT_EQ(FreeTypeTypeface::makeFromFile(test::robotoFile("Roboto-Regular"), 3), nullptr);
}

TEST(FreeTypeTypeface, MapsCharactersThroughTheCharacterMap) {
    const auto face = FreeTypeTypeface::makeFromFile(test::robotoFile("Roboto-Regular"), 0);
    ASSERT_NE(face, nullptr);
    EXPECT_NE(face->glyphForChar(U'A'), 0);
    // Two letters must differ, otherwise a map that returned one constant glyph would pass.
    EXPECT_NE(face->glyphForChar(U'A'), face->glyphForChar(U'B'));
    EXPECT_NE(face->glyphForChar(U'\u2026'), 0);
    // A private-use character Roboto does not carry.
    EXPECT_EQ(face->glyphForChar(U'\uE123'), 0);
}

TEST(FreeTypeTypeface, MeasuresWithFractionalAdvancesThatScaleWithTheSize) {
    const Font small(FreeTypeTypeface::makeFromFile(test::robotoFile("Roboto-Regular"), 0), 10);
    // The copy uses the same typeface, so the size is the only difference between the two fonts.
    Font large = small;
    large.setSize(30);
    Rect smallInk, largeInk;
    const float smallWidth = small.measureText(U"Quillmarsh", &smallInk);
    const float largeWidth = large.measureText(U"Quillmarsh", &largeInk);
    // Loose limits for ten characters at size 10: an average advance between 3 and 7.
    EXPECT_GT(smallWidth, 30);
    EXPECT_LT(smallWidth, 70);
    // Unhinted metrics: no rounding to whole pixels at either size.
    EXPECT_NEAR(largeWidth, smallWidth * 3, 0.01f);
    // If every advance were rounded to whole pixels, their sum would be a whole number too.
    EXPECT_NE(smallWidth, std::round(smallWidth));
    // Ink sits above the base line, 'q' reaches below it.
    EXPECT_LT(smallInk.top, -6);
    EXPECT_GT(smallInk.bottom, 1);
    EXPECT_NEAR(largeInk.width(), smallInk.width() * 3, 0.2f);
}

TEST(FreeTypeTypeface, GivesUnderlineMetricsFromTheFace) {
    const Font font(FreeTypeTypeface::makeFromFile(test::robotoFile("Roboto-Regular"), 0), 20);
    const FontMetrics m = font.getMetrics();
    EXPECT_TRUE(m.underlineValid);
    EXPECT_GT(m.underlineThickness, 0.5f);
    EXPECT_LT(m.underlineThickness, 3);
    // The y axis points down, so the ascent is negative: at size 20 it reaches more than 15 above
    // the base line.
    EXPECT_LT(m.ascent, -15);
    EXPECT_GT(m.descent, 3);
}

TEST(FreeTypeTypeface, KeepsItsBytesAfterTheCallerDropsThem) {
    auto bytes = fileBytes(test::robotoFile("Roboto-Bold"));
    // A weak pointer observes the bytes without keeping them alive, so it can tell whether the
    // face really holds a share after the move.
    const std::weak_ptr<const std::string> watch = bytes;
    auto face = FreeTypeTypeface::makeFromData(std::move(bytes), 0);
    ASSERT_NE(face, nullptr);
    // Only the face holds them now; drawing below reads them (AddressSanitizer watches).
    EXPECT_FALSE(watch.expired());
    Font font(face, 24);
    // Emboldened text is drawn as well as loaded, so the bytes are needed long after the face was
    // made.
    font.setEmbolden(true);
    auto surface = RasterSurface::make({200, 40});
    surface->canvas().drawSimpleText(U"Bytes", 4, 30, font, Paint(kBlack));
    EXPECT_GT(font.measureText(U"Bytes"), 40);
    int ink = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Counts every pixel that is not zero, faint edges included. The surface is not
            // cleared here, so the count relies on it starting out as zero.
            ink += surface->pixelAt(x, y) != 0;
        }
    }
    EXPECT_GT(ink, 100);
}

}  // namespace
}  // namespace qm::gfx

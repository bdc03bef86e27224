/*
 * Checks how Fonts turns a family name and a style into a typeface, and how long the results live.
 * A request is cached under a key made of name and style. "Sans" and font file names are served
 * from the resources folder, while other names go to the FontManager, which falls back to its
 * default typeface. The cache, the font set and the resource folder are shared state, so the
 * fixture sets them up and clears them around each test.
 */
#include "ui/core/fonts.h"

#include <gtest/gtest.h>

#include "sdk/src/common/util/resource.h"
#include "tests/support/test_fonts.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/font.h"
#include "ui/gfx/font_manager.h"
#include "ui/gfx/raster_surface.h"

namespace qm {
namespace {

using gfx::FontStyle;
using Slant = FontStyle::Slant;

class FontsTest : public ::testing::Test {
  protected:
    // The font set is chosen first, and the cache is emptied last, so no typeface from an earlier
    // test can answer a request.
    void SetUp() override {
        test::useTestFontSet();
        Fonts::init();
        Fonts::freeAll();
    }
    // Cached faces of the test set are dropped before the shared FontManager goes back to the
    // system's fonts.
    void TearDown() override {
        Fonts::freeAll();
        gfx::FontManager::instance().useSystemFonts();
    }

    // As a member of the fixture it exists before SetUp runs and is destroyed after TearDown.
    test::TestResources resources_;
};

FontStyle style(int weight, Slant slant = Slant::Upright) {
    return {weight, 5, slant};
}

TEST(FontsKey, NamesFamilySlantWidthAndWeight) {
    EXPECT_EQ(Fonts::cacheKey(L"Sans", style(400)), L"Sans_n_5_400");
    EXPECT_EQ(Fonts::cacheKey(L"Sans", style(700, Slant::Italic)), L"Sans_i_5_700");
    // The family keeps its space, and then come the slant letter, the width and the weight:
    // oblique, 3 and 300 give "_o_3_300".
    EXPECT_EQ(Fonts::cacheKey(L"Lucida Console", {300, 3, Slant::Oblique}), L"Lucida Console_o_3_300");
}

TEST_F(FontsTest, SansTakesTheBundlesRobotoFileByWeightAndSlant) {
    struct Case {
        int weight;
        Slant slant;
        int faceWeight;
        Slant faceSlant;
    };
    // Weights 300 and 400 take the regular face and 401 already takes the bold one. Oblique
    // requests get the italic files.
    const Case cases[] = {
        {300, Slant::Upright, 400, Slant::Upright},  // no light face
        {400, Slant::Upright, 400, Slant::Upright}, {401, Slant::Upright, 700, Slant::Upright},
        {700, Slant::Upright, 700, Slant::Upright}, {400, Slant::Italic, 400, Slant::Italic},
        {700, Slant::Italic, 700, Slant::Italic},   {400, Slant::Oblique, 400, Slant::Italic},
        {700, Slant::Oblique, 700, Slant::Italic},
    };
    for (const Case& c : cases) {
        const auto face = Fonts::typeface(L"Sans", style(c.weight, c.slant));
        ASSERT_NE(face, nullptr) << c.weight;
        EXPECT_EQ(face->familyName(), "Roboto");
        EXPECT_EQ(face->fontStyle().weight, c.faceWeight) << c.weight << " " << int(c.slant);
        EXPECT_EQ(face->fontStyle().slant, c.faceSlant) << c.weight << " " << int(c.slant);
    }
}

TEST_F(FontsTest, EachKeyIsMadeOnceAndTheSameFileGivesSeparateEntries) {
    const auto light = Fonts::typeface(L"Sans", style(300));
    const auto regular = Fonts::typeface(L"Sans", style(400));
    EXPECT_NE(light, regular);
    EXPECT_EQ(Fonts::typeface(L"Sans", style(300)), light);
    EXPECT_EQ(Fonts::typeface(L"Sans", style(400)), regular);
    // Both measure as the one regular file does.
    const gfx::Font a(light, 10), b(regular, 10);
    EXPECT_EQ(a.measureText(U"Regular"), b.measureText(U"Regular"));
    // Emptying the cache makes a new object on the next request.
    Fonts::freeAll();
    // The variable regular still holds the old object, so the new one cannot have the same address
    // and the comparison is reliable.
    EXPECT_NE(Fonts::typeface(L"Sans", style(400)), regular);
}

TEST_F(FontsTest, SystemFamiliesTakeTheNearestStyle) {
    struct Case {
        std::wstring family;
        FontStyle request;
        std::string faceFamily;
        FontStyle face;
    };
    // For DejaVu Serif, 300 goes to 400 and 600 to 700. For Roboto the slant comes before the
    // weight: 300 italic gives the 400 italic face, although an upright 300 exists. That light
    // face is found under the family name "Roboto", not under "Sans".
    const Case cases[] = {
        {L"DejaVu Serif", style(700, Slant::Italic), "DejaVu Serif", style(700, Slant::Italic)},
        {L"DejaVu Serif", style(300), "DejaVu Serif", style(400)},
        {L"DejaVu Serif", style(600), "DejaVu Serif", style(700)},
        // Only upright faces: the nearest weight wins whatever the slant.
        {L"DejaVu Sans", style(700, Slant::Italic), "DejaVu Sans", style(700)},
        {L"DejaVu Sans", style(500, Slant::Italic), "DejaVu Sans", style(400)},
        {L"Roboto", style(300, Slant::Upright), "Roboto", style(300)},
        {L"Roboto", style(300, Slant::Italic), "Roboto", style(400, Slant::Italic)},
    };
    for (const Case& c : cases) {
        const auto face = Fonts::typeface(c.family, c.request);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->familyName(), c.faceFamily);
        EXPECT_EQ(face->fontStyle(), c.face) << Fonts::cacheKey(c.family, c.request);
    }
}

TEST_F(FontsTest, AFamilyTheSystemLacksGivesTheUprightDefaultUnderTheRequestedKey) {
    const auto fallback = Fonts::typeface(L"Lucida Console", style(700, Slant::Italic));
    ASSERT_NE(fallback, nullptr);
    // This compares pointers: the fallback is the manager's own default object, not a copy, and it
    // ignores the requested weight 700 and italic slant.
    EXPECT_EQ(fallback, gfx::FontManager::instance().defaultTypeface());
    EXPECT_EQ(fallback->fontStyle().slant, Slant::Upright);
    EXPECT_EQ(fallback->fontStyle().weight, 400);
    // The family match is exact.
    EXPECT_EQ(Fonts::typeface(L"dejavu serif", style(400)), fallback);
    // Cached under the key: later changes of the font set do not reach it.
    gfx::FontManager::instance().useFontFiles({test::dejaVuFile("DejaVuSerif-Bold")});
    EXPECT_EQ(Fonts::typeface(L"Lucida Console", style(700, Slant::Italic)), fallback);
}

TEST_F(FontsTest, BundleFontFilesByNameAndWhatHappensWhenTheyAreMissingOrBroken) {
    // The file decides the face: the request says 400, yet the bold file gives 700.
    const auto bold = Fonts::typeface(L"fonts/Roboto-Bold.ttf", style(400));
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->fontStyle().weight, 700);
    // A missing file: the name is looked up as a system family, which gives the default.
    EXPECT_EQ(Fonts::typeface(L"fonts/Missing.ttf", style(400)),
              gfx::FontManager::instance().defaultTypeface());
    // Bytes no face can be read from: an empty typeface, cached.
    resources_.write("fonts/Broken.ttf", "garbage bytes, not a font");
    // Unlike a missing file, a broken one does not fall back to the default typeface, so callers
    // can get null here.
    EXPECT_EQ(Fonts::typeface(L"fonts/Broken.ttf", style(400)), nullptr);
    // A Font accepts the null typeface and still measures text with a width above zero.
    const gfx::Font font(nullptr, 10);
    EXPECT_GT(font.measureText(U"default"), 0);
}

TEST_F(FontsTest, AFontFilesBytesAreHeldByItsTypefacesAloneNotAlsoByTheResourceCache) {
    const auto bold = Fonts::typeface(L"fonts/Roboto-Bold.ttf", style(400));
    ASSERT_NE(bold, nullptr);
    // The file on disk now differs from the bytes behind bold, so the reads below show whether
    // they come from disk or from memory.
    resources_.write("fonts/Roboto-Bold.ttf", "replaced");
    // Had the font's read gone through the cache, the cache would still hold the old bytes.
    EXPECT_EQ(Resource::load(L"fonts/Roboto-Bold.ttf")->data, "replaced");
    // A second style of the same file shares the bytes already read.
    const auto again = Fonts::typeface(L"fonts/Roboto-Bold.ttf", style(700));
    ASSERT_NE(again, nullptr);
    // Style 700 makes a new key, so the typeface cache could not answer. A fresh read from disk
    // would have found "replaced", from which no face can be made.
    EXPECT_EQ(again->fontStyle().weight, 700);
}

TEST_F(FontsTest, SansWithoutItsFilesFallsBackToTheSystemsSansFamily) {
    // The cached resources are dropped before the folder changes, so that no font file loaded
    // earlier can still be served.
    freeResources();
    initResourceFolder(resources_.path() / "nothing-here");
    const auto face = Fonts::typeface(L"Sans", style(700));
    EXPECT_EQ(face, gfx::FontManager::instance().defaultTypeface());
    // The fixture's folder is put back for whatever runs after this point.
    freeResources();
    initResourceFolder(resources_.path());
}

TEST_F(FontsTest, ATypefaceOutlivesTheCachesAndTheResources) {
    auto face = Fonts::typeface(L"Sans", style(700, Slant::Italic));
    ASSERT_NE(face, nullptr);
    Fonts::freeAll();
    // From here on the local face is the only reference this test holds to the typeface, with both
    // caches emptied.
    freeResources();
    // The bytes the face reads are its own: drawing and measuring stay valid.
    gfx::Font font(face, 18);
    auto surface = gfx::RasterSurface::make({160, 30});
    surface->canvas().drawSimpleText(U"After free", 2, 22, font, gfx::Paint(gfx::kBlack));
    int ink = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 160; ++x) {
            // Each nonzero pixel counts as ink. The limits below ask for visible glyphs and a
            // plausible width, not for an exact rendering.
            ink += surface->pixelAt(x, y) != 0;
        }
    }
    EXPECT_GT(ink, 100);
    EXPECT_GT(font.measureText(U"After free"), 60);
}

}  // namespace
}  // namespace qm

/*
 * Looks up font families by name, reads the style and file recorded for each face, and asks for
 * the default face. The fixture installs a fixed set of font files in the shared manager before
 * each test, and the expected counts and order follow from those files. Afterwards it returns the
 * manager to the system's fonts, so that later tests do not inherit the set.
 */
#include "ui/gfx/font_manager.h"

#include <gtest/gtest.h>

#include "tests/support/test_fonts.h"

namespace qm::gfx {
namespace {

class FontManagerTest : public ::testing::Test {
  protected:
    void SetUp() override { test::useTestFontSet(); }
    void TearDown() override { FontManager::instance().useSystemFonts(); }
};

TEST_F(FontManagerTest, ListsTheStylesOfAFamilyNamedExactly) {
    struct Case {
        std::string family;
        std::size_t styles;
    };
    const Case cases[] = {
        {"Roboto", 5},      {"DejaVu Serif", 4},
        {"DejaVu Sans", 2}, {"dejavu sans", 0},  // bytewise, case-sensitive
        {"DejaVu", 0},      {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FontManager::instance().styleSet(c.family).size(), c.styles) << c.family;
    }
}

TEST_F(FontManagerTest, ReadsStylesAndFilesOfTheFamily) {
    const auto set = FontManager::instance().styleSet("DejaVu Serif");
    // Stops the test here on a wrong count, since the lines below index up to 3.
    ASSERT_EQ(set.size(), 4u);
    // In file order: Bold, BoldItalic, Italic, Regular.
    EXPECT_EQ(set[0].file, test::dejaVuFile("DejaVuSerif-Bold"));
    EXPECT_EQ(set[0].style, (FontStyle{700, 5, FontStyle::Slant::Upright}));
    EXPECT_EQ(set[1].style, (FontStyle{700, 5, FontStyle::Slant::Italic}));
    EXPECT_EQ(set[2].style, (FontStyle{400, 5, FontStyle::Slant::Italic}));
    EXPECT_EQ(set[3].style, (FontStyle{400, 5, FontStyle::Slant::Upright}));
    // A style entry carries a file and a face index, and the two together are enough to open the
    // face.
    const auto face = FontManager::instance().makeFromFile(set[1].file, set[1].index);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->familyName(), "DejaVu Serif");
}

TEST_F(FontManagerTest, TheDefaultFaceIsAnUprightFaceOfTheSetMadeOnce) {
    const auto face = FontManager::instance().defaultTypeface();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->fontStyle().slant, FontStyle::Slant::Upright);
    EXPECT_EQ(face->fontStyle().weight, 400);
    const std::string family = face->familyName();
    EXPECT_TRUE(family == "Roboto" || family == "DejaVu Sans" || family == "DejaVu Serif") << family;
    // Compares pointers, not contents: the second call must hand out the very same object.
    EXPECT_EQ(FontManager::instance().defaultTypeface(), face);
}

TEST_F(FontManagerTest, AnEmptySetHasNoFamiliesAndNoDefault) {
    // A path that cannot be opened adds no face and raises no error. The default is then null,
    // which callers have to check.
    FontManager::instance().useFontFiles({"/nonexistent/font.ttf"});
    EXPECT_TRUE(FontManager::instance().styleSet("Roboto").empty());
    EXPECT_EQ(FontManager::instance().defaultTypeface(), nullptr);
}

}  // namespace
}  // namespace qm::gfx

// The buttons page's section of a warning and an error-dialog-like pop-up, checked on its own.
#include "tools/widget_gallery/popup_section.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/fonts.h"

namespace qm {
namespace {

// Half-black over an opaque colour: each channel halved (within rounding).
bool darkened(gfx::Color seen, gfx::Color under) {
    for (int shift : {0, 8, 16}) {
        const int expected = int((under >> shift) & 0xFF) / 2;
        if (std::abs(int((seen >> shift) & 0xFF) - expected) > 1) {
            return false;
        }
    }
    return (seen >> 24) == 0xFF;
}

TEST(PopupSection, ShowsTheWarningAndTheDialogOverAHalfBlackBackdrop) {
    test::useTestFontSet();
    const test::TestResources resources;
    Fonts::freeAll();
    const auto picture = gallery::renderPage(gallery::makePopupSection());
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width(), int(gallery::kPopupSectionWidth));
    ASSERT_EQ(picture->height(), int(gallery::kPopupSectionHeight));
    const int bottom = picture->height() - 4;
    // The page colour in the bottom corner and the warning's alert colour at the top, both darkened.
    EXPECT_TRUE(darkened(picture->colorAt(5, bottom), 0xFF202428)) << std::hex << picture->colorAt(5, bottom);
    EXPECT_TRUE(darkened(picture->colorAt(14, 14), 0xFFBF312E)) << std::hex << picture->colorAt(14, 14);
    // The dialog in the middle is not darkened: its title shows in white.
    const int cx = picture->width() / 2;
    const int cy = picture->height() / 2;
    int white = 0;
    for (int y = cy - 80; y < cy + 80; ++y) {
        for (int x = cx - 150; x < cx + 150; ++x) {
            white += picture->colorAt(x, y) == 0xFFFFFFFFu ? 1 : 0;
        }
    }
    EXPECT_GT(white, 50);
    Fonts::freeAll();
}

}  // namespace
}  // namespace qm

// The containers page of the widget gallery, rendered with the bundled face to containers.png in the
// test's working folder.
#include "tools/widget_gallery/containers_page.h"

#include <gtest/gtest.h>

#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/gallery_page.h"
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

TEST(ContainersPage, ShowsTheWarningAndTheDialogOverAHalfBlackBackdrop) {
    test::useTestFontSet();
    const test::TestResources resources;
    Fonts::freeAll();
    const auto picture = gallery::renderPage(gallery::makeContainersPage());
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->writePng("containers.png"));
    ASSERT_EQ(picture->width(), 400);
    ASSERT_EQ(picture->height(), 320);
    // The page colour in the bottom corner and the warning's alert colour at the top, both darkened.
    EXPECT_TRUE(darkened(picture->colorAt(5, 315), 0xFF202428)) << std::hex << picture->colorAt(5, 315);
    EXPECT_TRUE(darkened(picture->colorAt(14, 14), 0xFFBF312E)) << std::hex << picture->colorAt(14, 14);
    // The dialog in the middle is not darkened: its light title text shows.
    int lit = 0;
    for (int y = 100; y < 220; ++y) {
        for (int x = 80; x < 320; ++x) {
            lit += (picture->colorAt(x, y) & 0xFF) > 0xC0 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 100);
    Fonts::freeAll();
}

TEST(ContainersPage, IsAPageOfTheGallery) {
    bool found = false;
    for (const auto& page : gallery::galleryPages()) {
        found = found || page.name == "containers";
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace qm

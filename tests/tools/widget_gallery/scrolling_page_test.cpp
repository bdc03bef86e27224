// The scrolling page of the widget gallery, rendered with the test font set to scrolling.png in the
// test's working folder.
#include "tools/widget_gallery/scrolling_page.h"

#include <gtest/gtest.h>

#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/fonts.h"

namespace qm {
namespace {

constexpr gfx::Color kPageColor = 0xFF202428;

struct PixelRun {
    int start = -1;
    int length = 0;
};

// The longest run of pixels other than the page colour down a column.
PixelRun longestRunDown(const gfx::Image& picture, int x) {
    PixelRun best;
    PixelRun current;
    for (int y = 0; y < picture.height(); ++y) {
        if (picture.colorAt(x, y) == kPageColor) {
            current = {};
            continue;
        }
        if (current.length++ == 0) {
            current.start = y;
        }
        if (current.length > best.length) {
            best = current;
        }
    }
    return best;
}

TEST(ScrollingPage, ShowsTheScrolledListsWithTheirBars) {
    test::useTestFontSet();
    const test::TestResources resources;
    Fonts::freeAll();
    const auto picture = gallery::renderPage(gallery::makeScrollingPage());
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->writePng("scrolling.png"));
    // The long list (20 rows of 23, 160 shown, scrolled by 150): a thumb of about 160 x 160 / 459
    // that starts about 52 below the track's top. The short list's thumb fills its track but the
    // 1-point insets.
    const PixelRun scrolled = longestRunDown(*picture, 197);
    const PixelRun fitting = longestRunDown(*picture, 412);
    EXPECT_EQ(fitting.length, 158);
    EXPECT_NEAR(scrolled.length, 56, 1);
    EXPECT_NEAR(scrolled.start - fitting.start, 51, 1);
    Fonts::freeAll();
}

TEST(ScrollingPage, IsAPageOfTheGallery) {
    bool found = false;
    for (const auto& page : gallery::galleryPages()) {
        found = found || page.name == "scrolling";
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace qm

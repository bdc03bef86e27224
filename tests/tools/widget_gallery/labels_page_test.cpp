// The labels page of the widget gallery, rendered with the bundled face to labels.png (scale 1) and
// labels@2x.png in the test's working folder.
#include "tools/widget_gallery/labels_page.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/fonts.h"

namespace qm {
namespace {

TEST(LabelsPage, DrawsTextInEveryModeAtBothScales) {
    test::useTestFontSet();
    const test::TestResources resources;
    Fonts::freeAll();
    for (const int scale : {1, 2}) {
        const auto picture = gallery::renderPage(gallery::makeLabelsPage(), float(scale));
        ASSERT_TRUE(picture);
        ASSERT_TRUE(picture->writePng(scale == 1 ? "labels.png" : "labels@2x.png"));
        ASSERT_EQ(picture->width(), 320 * scale);
        // Light text inside the first label's box; the page colour below the last row.
        int lit = 0;
        for (int y = 8 * scale; y < 32 * scale; ++y) {
            for (int x = 8 * scale; x < 228 * scale; ++x) {
                lit += (picture->colorAt(x, y) & 0xFF) > 0xA0 ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 50 * scale * scale) << scale;
        EXPECT_EQ(picture->colorAt(100 * scale, 245 * scale), 0xFF202428u) << scale;
        // The link colour appears in the second row only.
        int linkPixels = 0;
        for (int y = 38 * scale; y < 62 * scale; ++y) {
            for (int x = 8 * scale; x < 228 * scale; ++x) {
                linkPixels += picture->colorAt(x, y) == 0xFF6CB4FFu ? 1 : 0;
            }
        }
        EXPECT_GT(linkPixels, 5 * scale) << scale;
    }
    Fonts::freeAll();
}

TEST(LabelsPage, IsAPageOfTheGallery) {
    bool found = false;
    for (const auto& page : gallery::galleryPages()) {
        found = found || page.name == "labels";
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace qm

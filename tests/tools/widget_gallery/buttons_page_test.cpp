// The buttons page of the widget gallery, rendered to buttons.png in the test's working folder.
#include "tools/widget_gallery/buttons_page.h"

#include <gtest/gtest.h>

#include <map>

#include "sdk/src/common/util/resource.h"
#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/color_theme.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"

namespace qm {
namespace {

std::map<gfx::Color, int> colorCounts(const gfx::Image& image) {
    std::map<gfx::Color, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.colorAt(x, y)];
        }
    }
    return counts;
}

TEST(ButtonsPage, ShowsEveryStateIconPositionsDisabledAndABusyBar) {
    test::useTestFontSet();
    Fonts::freeAll();
    initResourceFolder(gallery::defaultResourceFolder());
    const auto picture = gallery::renderPage(gallery::makeButtonsPage());
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->writePng("buttons.png"));
    EXPECT_EQ(picture->width(), 680);
    auto counts = colorCounts(*picture);
    // Rest, hovered and pressed backgrounds; the filled toggled look; the primary green; the half-black
    // bar over the page colour.
    for (const gfx::Color c :
         {0xFF30363Cu, 0xFF3E4A58u, 0xFF14181Cu, 0xFFE8E8E8u, 0xFF4CBF4Au, 0xFF101214u}) {
        EXPECT_GT(counts[c], 300) << std::hex << c;
    }
    // The disabled primary button is drawn through the theme's matrix.
    EXPECT_GT(counts[disabledColorMatrix().apply(0xFF4CBF4A)], 300);
    freeResources();
    Images::freeAll();
    Fonts::freeAll();
}

TEST(ButtonsPage, IsAPageOfTheGallery) {
    bool found = false;
    for (const auto& page : gallery::galleryPages()) {
        found = found || page.name == "buttons";
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace qm

// The pictures page of the widget gallery, rendered to pictures.png in the test's working folder.
#include "tools/widget_gallery/pictures_page.h"

#include <gtest/gtest.h>

#include <map>

#include "sdk/src/common/util/resource.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"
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

TEST(PicturesPage, ShowsIconsBitmapsAndContainers) {
    initResourceFolder(gallery::defaultResourceFolder());
    const auto picture = gallery::renderPage(gallery::makePicturesPage());
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->writePng("pictures.png"));
    EXPECT_GT(picture->width(), 400);
    EXPECT_GT(picture->height(), 200);
    auto counts = colorCounts(*picture);
    // Every recoloured icon row, the plain white icons, the badge, the nine-patch and the boxes.
    for (const gfx::Color c : {0xFF40C0FFu, 0xFFFFB040u, 0xFFFF6060u, 0xFFFFFFFFu, 0xFFE0302Au, 0xFF1F4E79u,
                               0xFFDDEEFFu, 0xFFE06C5Au, 0xFFB45ACFu}) {
        EXPECT_GT(counts[c], 20) << std::hex << c;
    }
    freeResources();
    Images::freeAll();
}

TEST(PicturesPage, IsAPageOfTheGallery) {
    const auto pages = gallery::galleryPages();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.front().name, "pictures");
}

}  // namespace
}  // namespace qm

// The scrolling page of the widget gallery, rendered with the test font set to scrolling.png in the
// test's working folder.
#include "tools/widget_gallery/scrolling_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/color_theme.h"
#include "ui/core/fonts.h"
#include "ui/widgets/folder_browse_box.h"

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

// The folder fields' icon, from the built bundle.
void copyFolderIcon(const test::TestResources& resources) {
    std::ifstream in(std::string(gallery::defaultResourceFolder()) + "/icons/folder.vec", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    resources.write("icons/folder.vec", bytes.str());
}

std::map<gfx::Color, int> colorCounts(const gfx::Image& image, int top) {
    std::map<gfx::Color, int> counts;
    for (int y = top; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.colorAt(x, y)];
        }
    }
    return counts;
}

TEST(ScrollingPage, ShowsTheScrolledListsWithTheirBars) {
    test::useTestFontSet();
    const test::TestResources resources;
    copyFolderIcon(resources);
    Fonts::freeAll();
    const auto picture = gallery::renderPage(gallery::makeScrollingPage(), 1, gallery::prepareScrollingPage);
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
    // Content 600 times the track: the thumb keeps its shortest length (22, the fill 20 within its
    // insets), at the track's foot.
    const PixelRun shortest = longestRunDown(*picture, 627);
    EXPECT_EQ(shortest.length, 20);
    EXPECT_EQ(shortest.start + shortest.length, fitting.start + fitting.length);
    Fonts::freeAll();
}

TEST(ScrollingPage, ShowsEditBoxesAndFolderFieldsInTheirStates) {
    test::useTestFontSet();
    const test::TestResources resources;
    copyFolderIcon(resources);
    Fonts::freeAll();
    const auto picture = gallery::renderPage(gallery::makeScrollingPage(), 1, gallery::prepareScrollingPage);
    ASSERT_TRUE(picture);
    // Below the lists: the focused box's selection, one caret in the text colour, the white valid
    // field and the invalid one in its error colours.
    auto counts = colorCounts(*picture, 190);
    EXPECT_GT(counts[themeColors().selection_background], 100);
    EXPECT_GT(counts[0xFFFFFFFF], 2000);
    EXPECT_GT(counts[FolderBrowseBox::kInvalidBackground], 2000);
    EXPECT_GT(counts[FolderBrowseBox::kInvalidBorder], 300);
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

// The pictures and texts the build puts into the bundle for the screens.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <iterator>
#include <regex>
#include <span>
#include <string>

#include "ui/gfx/image.h"
#include "ui/widgets/vector_drawing_reader.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

const fs::path kResources = fs::path(QM_APP_BUNDLE) / "Contents/Resources";

std::string contents(const fs::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BundlePicturesTest, EveryIconIsAVecDrawingWithPaintedElements) {
    for (const char* icon :
         {"folder", "done", "up_arrow", "warning", "cog", "checkbox_checked", "checkbox_unchecked"}) {
        SCOPED_TRACE(icon);
        const std::string bytes = contents(kResources / "icons" / (std::string(icon) + ".vec"));
        ASSERT_GT(bytes.size(), 17u);
        EXPECT_NE(bytes.front(), '<');  // the binary form, not SVG text
        const DrawingData d = readVectorDrawing(bytes);
        EXPECT_EQ(d.width, 24);
        EXPECT_EQ(d.height, 24);
        ASSERT_FALSE(d.elements.empty());
        for (const DrawingElement& e : d.elements) {
            EXPECT_FALSE(e.path.isEmpty());
            const gfx::Rect b = e.path.bounds();
            EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= 24 && b.bottom <= 24);
        }
    }
}

TEST(BundlePicturesTest, RedBadgeIsAPng) {
    const std::string bytes = contents(kResources / "red.png");
    const auto image = gfx::Image::decodePng(std::as_bytes(std::span(bytes.data(), bytes.size())));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->height(), 32);
    const gfx::Color middle = image->colorAt(32, 16);
    EXPECT_EQ(middle >> 24, 0xFFu);
    EXPECT_GT((middle >> 16) & 0xFF, 0xC0u);    // red
    EXPECT_EQ(image->colorAt(0, 0) >> 24, 0u);  // round corners leave the corner clear
}

// The EULA is shown by a label whose mark-up would turn "[text|name]" into a link.
TEST(BundlePicturesTest, EulaHoldsNoLinkMarkup) {
    const std::string eula = contents(kResources / "EULA.txt");
    ASSERT_FALSE(eula.empty());
    EXPECT_FALSE(std::regex_search(eula, std::regex(R"(\[[^\]]*\|[^\]]*\])"))) << "a [...|...] pattern";
}

}  // namespace
}  // namespace qm

#include "ui/core/images.h"

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "sdk/src/common/util/resource.h"
#include "tests/support/test_fonts.h"
#include "ui/core/fonts.h"

namespace qm {
namespace {

class ImagesTest : public ::testing::Test {
  protected:
    void SetUp() override { Fonts::freeAll(); }
    void TearDown() override { Fonts::freeAll(); }

    // Writes a w x h PNG of one colour into the resources folder.
    void writePng(const std::string& name, int w, int h, std::uint32_t pixel) {
        std::vector<std::uint32_t> pixels(std::size_t(w) * h, pixel);
        const auto image = gfx::Image::makeFromPixels(w, h, pixels.data(), std::size_t(w) * 4);
        ASSERT_TRUE(image->writePng((resources_.path() / name).c_str()));
    }

    test::TestResources resources_;
};

TEST_F(ImagesTest, DecodesOnceAndSharesThePicture) {
    writePng("red.png", 3, 2, 0xFFFF0000);
    const auto red = Images::get(L"red.png");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->size(), (gfx::ISize{3, 2}));
    EXPECT_EQ(red->colorAt(2, 1), 0xFFFF0000u);
    // Neither the file nor the resource cache is read again.
    boost::filesystem::remove(resources_.path() / "red.png");
    freeResources();
    EXPECT_EQ(Images::get(L"red.png"), red);
    // Emptied with the fonts' caches; the caller's reference stays valid.
    Fonts::freeAll();
    EXPECT_EQ(Images::get(L"red.png"), nullptr);
    EXPECT_EQ(red->colorAt(0, 0), 0xFFFF0000u);
}

TEST_F(ImagesTest, AMissingOrCorruptPictureIsEmptyAndCachedSo) {
    resources_.write("broken.png", "\x89PNG\r\n\x1a\n truncated");
    EXPECT_EQ(Images::get(L"broken.png"), nullptr);
    EXPECT_EQ(Images::get(L"absent.png"), nullptr);
    // Fixing the files later changes nothing until the caches are emptied.
    writePng("broken.png", 1, 1, 0xFF00FF00);
    writePng("absent.png", 1, 1, 0xFF00FF00);
    freeResources();
    EXPECT_EQ(Images::get(L"broken.png"), nullptr);
    EXPECT_EQ(Images::get(L"absent.png"), nullptr);
    Fonts::freeAll();
    EXPECT_NE(Images::get(L"broken.png"), nullptr);
}

}  // namespace
}  // namespace qm

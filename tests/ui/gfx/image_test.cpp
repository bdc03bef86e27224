/*
 * Decodes PNG data, writes it back and builds images from raw pixels, checking the results pixel
 * by pixel. Pixels are 32-bit values with alpha in the top byte, then red, green and blue, and the
 * colours are premultiplied by alpha. Failure is reported by a null image, or by false when
 * writing, so each test checks the pointer before it reads pixels.
 */
#include "ui/gfx/image.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace qm::gfx {
namespace {

// A 2 x 2 PNG without alpha channel: red, green / blue, white.
constexpr unsigned char kRgbPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd,
    0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0xcf, 0xc0, 0xc0, 0x00, 0xc2, 0x0c, 0xff, 0x81, 0x00, 0x00, 0x1f, 0xee, 0x05, 0xfb, 0x0b,
    0xd9, 0x68, 0x8b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A 2 x 1 grey PNG: black, grey 128.
constexpr unsigned char kGreyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0xd1, 0x49, 0x20, 0x56, 0x00,
    0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x68, 0x00, 0x00, 0x00, 0x83, 0x00,
    0x81, 0x87, 0xcf, 0xec, 0xa4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Gives a view that owns nothing: the data must outlive its use.
std::span<const std::byte> bytesOf(const void* data, std::size_t size) {
    return {static_cast<const std::byte*>(data), size};
}

// Also used on temporary strings, which works because a temporary lives until the end of the full
// expression and so through the whole decodePng call.
std::span<const std::byte> bytesOf(const std::string& s) {
    return bytesOf(s.data(), s.size());
}

TEST(Image, DecodesPngsWithAndWithoutAlphaToPremultipliedPixels) {
    const auto rgb = Image::decodePng(bytesOf(kRgbPng, sizeof kRgbPng));
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->size(), (ISize{2, 2}));
    EXPECT_EQ(rgb->pixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(rgb->pixelAt(1, 0), 0xFF00FF00u);
    // The coordinates are x, then y, so (0, 1) is the first pixel of the second row.
    EXPECT_EQ(rgb->pixelAt(0, 1), 0xFF0000FFu);
    EXPECT_EQ(rgb->pixelAt(1, 1), 0xFFFFFFFFu);

    const auto grey = Image::decodePng(bytesOf(kGreyPng, sizeof kGreyPng));
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->pixelAt(0, 0), 0xFF000000u);
    // The single grey value 128 is 0x80 and is repeated in all three colour channels, with full
    // alpha.
    EXPECT_EQ(grey->pixelAt(1, 0), 0xFF808080u);
}

TEST(Image, WrittenPngReadsBackTheSamePixels) {
    // Covers opaque, fully transparent and translucent pixels. Half-transparent red 0x80FF0000,
    // for instance, is stored as 0x80800000.
    const std::array<std::uint32_t, 6> px = {premultiply(0xFF102030), premultiply(0x00000000),
                                             premultiply(0x80FF0000), premultiply(0xFFFFFFFF),
                                             premultiply(0x4000FF00), premultiply(0xC0123456)};
    const auto image = Image::makeFromPixels(3, 2, px.data(), 12);
    ASSERT_NE(image, nullptr);
    test::TempFolder folder;
    const auto file = folder.path() / "round.png";
    ASSERT_TRUE(image->writePng(file.c_str()));
    const auto back = Image::decodePng(bytesOf(test::readFileText(file)));
    ASSERT_NE(back, nullptr);
    // The sizes must agree before the loops, which use the fixed 3 x 2 extent on both images.
    ASSERT_EQ(back->size(), image->size());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Unpremultiplied storage in the file may move a translucent channel by one step.
            const std::uint32_t a = image->pixelAt(x, y), b = back->pixelAt(x, y);
            // Takes the channels apart by shifts of 0, 8, 16 and 24, since a step of one in a high
            // channel is a huge difference between the packed values.
            for (int shift = 0; shift < 32; shift += 8) {
                EXPECT_LE(std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)), 1) << x << "," << y;
            }
        }
    }
    // The folder "missing" does not exist; writing reports failure instead of creating it.
    EXPECT_FALSE(image->writePng((folder.path() / "missing" / "x.png").c_str()));
}

TEST(Image, DamagedOrOversizedDataGivesNoImage) {
    const std::string good(reinterpret_cast<const char*>(kRgbPng), sizeof kRgbPng);
    // Works on a fresh copy each time, so the cases do not add up. In a PNG the width is stored
    // from byte 16 and the height from byte 20, highest byte first: 0x80 at 17 turns the width 2
    // into 0x00800002, which is 8388610, and 0x00 at 23 turns the height 2 into 0.
    auto withByte = [&](std::size_t at, unsigned char v) {
        std::string s = good;
        s[at] = char(v);
        return s;
    };
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not a PNG", "GIF89a and some more bytes to pass the length check"},
        {"truncated in the pixel data", good.substr(0, 50)},
        {"pixel data changed (checksum fails)", withByte(45, 0x00)},
        {"width above 32767", withByte(17, 0x80)},
        {"zero height", withByte(23, 0x00)},
        {"huge declared size", withByte(16, 0x7F)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Image::decodePng(bytesOf(c.data)), nullptr);
    }
    // The untouched bytes still decode, so the refusals above come from the changes and not from
    // the sample.
    EXPECT_NE(Image::decodePng(bytesOf(good)), nullptr);
}

TEST(Image, MakeFromPixelsCopiesRowsAndRefusesBadSizes) {
    // The 99s are padding that no pixel may show; they would turn up if the row distance were
    // ignored.
    std::vector<std::uint32_t> rows = {1, 2, 99, 3, 4, 99};  // two pixels a row, rows 12 bytes apart
    const auto image = Image::makeFromPixels(2, 2, rows.data(), 12);
    ASSERT_NE(image, nullptr);
    // Changes the source after the image was made; the pixel must still read 1, because the image
    // has its own copy.
    rows[0] = 7;
    EXPECT_EQ(image->pixelAt(0, 0), 1u);
    EXPECT_EQ(image->pixelAt(0, 1), 3u);
    EXPECT_EQ(image->pixelAt(1, 1), 4u);
    EXPECT_EQ(Image::makeFromPixels(0, 2, rows.data(), 12), nullptr);
    // The buffer holds only six values, so the refusal has to come before any pixel of such a row
    // is read.
    EXPECT_EQ(Image::makeFromPixels(40000, 1, rows.data(), 12), nullptr);
    EXPECT_EQ(Image::makeFromPixels(1, 1, nullptr, 4), nullptr);
}

}  // namespace
}  // namespace qm::gfx

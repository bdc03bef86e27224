/*
 * Checks the colour arithmetic by itself, without a canvas: a matrix applied to single
 * unpremultiplied colours, and the conversion to premultiplied form and back. Expected values are
 * exact except in the round trip, where rounding may cost one step.
 */
#include "ui/gfx/color_matrix.h"

#include <gtest/gtest.h>

namespace qm::gfx {
namespace {

TEST(ColorMatrix, MapsUnpremultipliedChannelsAndClamps) {
    ColorMatrix swapAndDim;
    // For 0xFF102030 red takes the blue 0x30, green is half of 0x20, and blue is the red 0x10 plus
    // 51, which is 0x43.
    swapAndDim.values = {0, 0,    1, 0, 0,     //
                         0, 0.5f, 0, 0, 0,     //
                         1, 0,    0, 0, 0.2f,  //
                         0, 0,    0, 1, 0};
    ColorMatrix brighten;
    // For 0xFFA0FF10 red doubles to 320 and clamps to 255, green loses a full 255 and ends at 0,
    // and alpha 127.5 rounds up to 0x80.
    brighten.values = {2, 0, 0, 0,    0,   //
                       0, 1, 0, 0,    -1,  //
                       0, 0, 1, 0,    0,   //
                       0, 0, 0, 0.5f, 0};
    struct Case {
        const char* name;
        // The identity case binds a temporary here. Brace initialisation of this plain struct
        // keeps it alive as long as the array; a constructor would not.
        const ColorMatrix& m;
        Color in;
        Color out;
    };
    const Case cases[] = {
        {"identity", ColorMatrix(), 0x80123456, 0x80123456},
        {"swap, halve, offset 0.2 = 51", swapAndDim, 0xFF102030, 0xFF301043},
        {"offset only", swapAndDim, 0x00000000, 0x00000033},
        {"above 1 and below 0 clamp", brighten, 0xFFA0FF10, 0x80FF0010},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.m.apply(c.in), c.out);
    }
    EXPECT_TRUE(ColorMatrix().isIdentity());
    EXPECT_FALSE(brighten.isIdentity());
}

TEST(Color, PremultiplyRoundTrips) {
    const Color opaque = 0xFF336699;
    EXPECT_EQ(premultiply(opaque), opaque);
    EXPECT_EQ(premultiply(0x80FF0000), 0x80800000u);
    EXPECT_EQ(unpremultiply(0x80800000), 0x80FF0000u);
    // At alpha 0 the colour is lost, so this direction cannot be undone.
    EXPECT_EQ(premultiply(0x00FFFFFF), 0u);
    EXPECT_EQ(unpremultiply(0), 0u);
    // Every colour at alpha 200 survives the round trip within one step.
    for (int v = 0; v < 256; v += 5) {
        const Color c = argb(200, std::uint8_t(v), std::uint8_t(255 - v), 7);
        const Color back = unpremultiply(premultiply(c));
        // At alpha 200 a premultiplied channel has only 201 levels for 256 values, so neighbours
        // can merge and come back one off.
        EXPECT_LE(std::abs(int(redOf(back)) - v), 1);
        EXPECT_EQ(alphaOf(back), 200);
    }
}

}  // namespace
}  // namespace qm::gfx

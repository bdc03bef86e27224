/*
 * Tests the colour helpers: blending packed colours, making RGB from hue, saturation and
 * lightness, and packing float channels into an opaque 32-bit value. Lightness here means luma,
 * the weighted sum computed by luma() below, so hues of equal lightness look about equally bright.
 * That is why the expected values build on the three channel weights.
 */
#include "sdk/src/common/util/color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qm {
namespace {

// The weights add up to 1, so a grey has its own level as its luma.
float luma(const RgbFloats& c) {
    return 0.2126f * c.red + 0.7152f * c.green + 0.0722f * c.blue;
}

TEST(Color, LerpReturnsTheEndsAndTruncatesPerChannel) {
    for (const std::uint32_t a : {0x00000000u, 0x80FF0102u, 0xFFFFFFFFu, 0x12345678u}) {
        for (const std::uint32_t b : {0xFFFFFFFFu, 0x01020304u, 0x00FF00FFu}) {
            EXPECT_EQ(lerpColor(a, b, 0.0f), a);
            EXPECT_EQ(lerpColor(a, b, 1.0f), b);
        }
    }
    // 255 * 0.5 = 127.5 is cut to 127, which is 0x7F.
    EXPECT_EQ(lerpColor(0x00000000u, 0xFFFFFFFFu, 0.5f), 0x7F7F7F7Fu);
    // Channels are independent: no carry from one into the next.
    EXPECT_EQ(lerpColor(0xFF000000u, 0x00FF0000u, 0.5f), 0x7F7F0000u);
    // 0xC8 is 200, and a quarter of it is 50, or 0x32.
    EXPECT_EQ(lerpColor(0x00000000u, 0xC8000000u, 0.25f), 0x32000000u);
}

TEST(Color, PrimariesAtTheirLumaWeightArePure) {
    struct Case {
        float hue;
        float weight;
        RgbFloats expected;
    };
    // Pure red has a luma of 0.2126, so asking for that lightness at full saturation must give
    // exactly pure red; likewise for green and blue.
    for (const Case& c : {Case{0.0f, 0.2126f, {1, 0, 0}}, Case{1.0f / 3.0f, 0.7152f, {0, 1, 0}},
                          Case{2.0f / 3.0f, 0.0722f, {0, 0, 1}}}) {
        const RgbFloats rgb = colorFromHsl(c.hue, 1.0f, c.weight);
        EXPECT_NEAR(rgb.red, c.expected.red, 1e-5f) << c.hue;
        EXPECT_NEAR(rgb.green, c.expected.green, 1e-5f) << c.hue;
        EXPECT_NEAR(rgb.blue, c.expected.blue, 1e-5f) << c.hue;
    }
}

TEST(Color, OnlyTheFractionOfTheHueMatters) {
    for (const float hue : {0.1f, 0.25f, 0.6f}) {
        const RgbFloats base = colorFromHsl(hue, 0.8f, 0.4f);
        const RgbFloats turned = colorFromHsl(hue + 1.0f, 0.8f, 0.4f);
        EXPECT_NEAR(base.red, turned.red, 1e-5f);
        EXPECT_NEAR(base.green, turned.green, 1e-5f);
        EXPECT_NEAR(base.blue, turned.blue, 1e-5f);
    }
}

TEST(Color, ZeroSaturationGivesGreyAtTheLightness) {
    for (const float l : {0.0f, 0.3f, 1.0f}) {
        const RgbFloats rgb = colorFromHsl(0.37f, 0.0f, l);
        EXPECT_NEAR(rgb.red, l, 1e-6f);
        EXPECT_NEAR(rgb.green, l, 1e-6f);
        EXPECT_NEAR(rgb.blue, l, 1e-6f);
    }
}

TEST(Color, UnreachableLightnessBlendsTowardWhite) {
    // Pure blue reaches a luma of only 0.0722. To get to 0.5, white is mixed in with a share of
    // (0.5 - 0.0722) / 0.9278, about 0.46, which is the value of red and green.
    const RgbFloats blue = colorFromHsl(2.0f / 3.0f, 1.0f, 0.5f);
    EXPECT_NEAR(blue.blue, 1.0f, 1e-6f);
    EXPECT_NEAR(blue.red, blue.green, 1e-6f);
    EXPECT_GT(blue.red, 0.0f);
    EXPECT_NEAR(luma(blue), 0.5f, 1e-5f);
}

TEST(Color, LumaEqualsLightnessAndChannelsStayInRange) {
    for (int hi = 0; hi < 24; ++hi) {
        for (const float s : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
            for (const float l : {0.05f, 0.2f, 0.5f, 0.8f, 1.0f}) {
                const RgbFloats rgb = colorFromHsl(static_cast<float>(hi) / 24.0f, s, l);
                EXPECT_NEAR(luma(rgb), l, 1e-5f) << hi << " " << s << " " << l;
                // The small margins allow for float rounding.
                EXPECT_LE(std::max({rgb.red, rgb.green, rgb.blue}), 1.0f + 1e-6f);
                EXPECT_GE(std::min({rgb.red, rgb.green, rgb.blue}), -1e-6f);
            }
        }
    }
}

TEST(Color, GreyAboveFullLightnessIsWhiteNotNan) {
    const RgbFloats rgb = colorFromHsl(0.0f, 0.0f, 1.5f);
    // Packing turns NaN into 0, so a NaN channel would show as black here and not as white.
    EXPECT_EQ(colorFromRgbFloats(rgb), 0xFFFFFFFFu);
}

TEST(Color, PackingClampsAndIsOpaque) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(colorFromRgbFloats(0, 0, 0), 0xFF000000u);
    EXPECT_EQ(colorFromRgbFloats(1, 1, 1), 0xFFFFFFFFu);
    // Negative and NaN channels become 0, and those above 1 become 255.
    EXPECT_EQ(colorFromRgbFloats(-0.5f, 2.0f, nan), 0xFF00FF00u);
    EXPECT_EQ(colorFromRgbFloats(inf, -inf, 1.0f), 0xFFFF00FFu);
    EXPECT_EQ(colorFromRgbFloats(RgbFloats{1, 0, 0}), 0xFFFF0000u);
    std::uint32_t previous = 0;
    // Finer than the 256 levels, so neighbouring steps often share one; a level must not drop as
    // the input rises.
    for (int i = 0; i <= 1000; ++i) {
        const std::uint32_t level = colorFromRgbFloats(0, 0, static_cast<float>(i) / 1000.0f) & 0xFF;
        EXPECT_GE(level, previous) << i;
        previous = level;
    }
}

}  // namespace
}  // namespace qm

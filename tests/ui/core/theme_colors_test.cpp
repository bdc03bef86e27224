/*
 * Pins the built-in theme colours, the key table that names them, and the colour matrix computed
 * from a theme for the disabled look. The key table is walked through its member pointers, so a
 * wrong name, order, value or shared member shows up. The matrix is checked first by its
 * coefficients, for the built-in theme and for an uneven tint, and then by applying it to known
 * colours.
 */
#include "ui/core/theme_colors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace qm {
namespace {

TEST(ThemeColors, BuiltInColoursAndTheirKeysInFileOrder) {
    struct Case {
        const char* key;
        std::uint32_t rgb;
    };
    const Case table[] = {
        {"window_background", 0x1C2026},
        {"main_background", 0x4E4C4A},
        {"panel_background", 0x2F2E2D},
        {"control_background", 0x232323},
        {"foreground", 0x8E8A87},
        {"group_foreground", 0x53514F},
        {"group_background", 0x434240},
        {"text", 0xBDBDBD},
        {"knob", 0x323131},
        {"unimportant_text", 0x898786},
        {"passive", 0x696969},
        {"active", 0x71AAFF},
        {"modulation", 0xF78D57},
        {"audio_rate_modulation", 0x7EC161},
        {"aux_modulation", 0xDFCB55},
        {"modulation_background", 0x262626},
        {"alert", 0xBF312E},
        {"encoder", 0x64615F},
        {"handle", 0xCACACA},
        {"mute", 0xFF8584},
        {"solo", 0x61BD54},
        {"left", 0x61B264},
        {"right", 0xB460AE},
        {"mid", 0x437DDD},
        {"side", 0xD79E4F},
        {"selection_background", 0x314D75},
        {"selection_foreground", 0xEEEEEE},
        {"grid_minor", 0x2B2B2B},
        {"grid_major", 0x414141},
        {"disabled_tint", 0x888888},
    };
    const ThemeColors builtIn;
    // The loop below indexes table with the size of kThemeColorKeys, so a longer key list must
    // stop the test here before it reads past the end.
    ASSERT_EQ(std::size(table), kThemeColorKeys.size());
    // Collects addresses, not colours: two keys that point to the same member would collapse into
    // one entry and make the set too small.
    std::set<const gfx::Color*> members;
    for (std::size_t i = 0; i < kThemeColorKeys.size(); ++i) {
        EXPECT_EQ(std::string(kThemeColorKeys[i].key), table[i].key) << i;
        // The table leaves alpha out, so 0xBF312E is expected as the opaque 0xFFBF312E.
        EXPECT_EQ(builtIn.*kThemeColorKeys[i].member, 0xFF000000u | table[i].rgb) << table[i].key;
        members.insert(&(builtIn.*kThemeColorKeys[i].member));
    }
    // Every key reaches a colour of its own.
    EXPECT_EQ(members.size(), kThemeColorKeys.size());
}

// Columns 0 to 2 weigh red, green and blue, and column 3 weighs alpha. The built-in tint 0x88 is
// 136 / 256 = 0.53125, which times the luminance weight 0.2126 gives 0.11294. The background red
// 0x4E is 78, and half of 78 / 256 gives 0.15234.
TEST(DisabledColorMatrix, BuiltInRowsAreHalfTheTintedLuminancePlusHalfTheBackground) {
    const gfx::ColorMatrix m = makeDisabledColorMatrix(ThemeColors());
    const float rowR[5] = {0.11294f, 0.37995f, 0.03836f, 0.15234f, 0};
    for (int column = 0; column < 5; ++column) {
        // The expected numbers are rounded to five decimals, which can be off by up to 5e-6.
        EXPECT_NEAR(m.at(0, column), rowR[column], 5e-6f) << column;
    }
    // The tint is grey, so rows G and B differ from R only in the background's share.
    for (int row = 1; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_FLOAT_EQ(m.at(row, column), m.at(0, column)) << row << "," << column;
        }
        EXPECT_EQ(m.at(row, 4), 0.0f);
    }
    EXPECT_NEAR(m.at(1, 3), 0.5f * 0x4C / 256.0f, 1e-7f);
    EXPECT_NEAR(m.at(2, 3), 0.5f * 0x4A / 256.0f, 1e-7f);
    // Alpha passes through unchanged.
    const float rowA[5] = {0, 0, 0, 1, 0};
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(m.at(3, column), rowA[column]) << column;
    }
}

TEST(DisabledColorMatrix, FollowsTheTintAndTheBackgroundPerChannel) {
    ThemeColors colors;
    colors.disabled_tint = 0xFF400080;  // red 0x40, green 0, blue 0x80
    colors.main_background = 0xFF00FF10;
    const gfx::ColorMatrix m = makeDisabledColorMatrix(colors);
    // Red tint 0x40 is 64 / 256 = 0.25, and 0.25 times the green weight 0.7152 is 0.1788.
    EXPECT_NEAR(m.at(0, 1), 0.3576f * 0.5f, 1e-6f);
    // A tint channel of 0 removes the source colour from that row, leaving only the background
    // share.
    EXPECT_EQ(m.at(1, 0), 0.0f);
    EXPECT_NEAR(m.at(2, 2), 0.0361f, 1e-6f);
    EXPECT_EQ(m.at(0, 3), 0.0f);
    // Channels are divided by 256, so even a full 255 stays just below one half.
    EXPECT_NEAR(m.at(1, 3), 0.5f * 255 / 256, 1e-6f);
    EXPECT_NEAR(m.at(2, 3), 0.5f * 16 / 256, 1e-6f);
}

TEST(DisabledColorMatrix, MapsKnownColoursAsComputed) {
    // For white, red is 0.53125 + 78 / 512 = 0.6836, times 255 about 174, or 0xAE. The background
    // share is scaled by alpha, which is why transparent black stays 0 while opaque black becomes
    // 0xFF272625.
    const gfx::ColorMatrix m = makeDisabledColorMatrix(ThemeColors());
    struct Case {
        gfx::Color in;
        gfx::Color out;
    };
    // Worked by hand: white gives 0.53125 plus the background share (78, 76, 74) / 512 per channel.
    const Case cases[] = {
        {0xFFFFFFFF, 0xFFAEADAC},
        {0xFF000000, 0xFF272625},
        {0x00000000, 0x00000000},
        {0xFFFF0000, 0xFF444342},  // 0.11294 (tinted red weight) plus the share
    };
    for (const Case& c : cases) {
        const gfx::Color got = m.apply(c.in);
        for (const int shift : {24, 16, 8, 0}) {
            const int g = int((got >> shift) & 0xFF);
            const int e = int((c.out >> shift) & 0xFF);
            // The slack of 1 lets the result be either rounded or cut off: black's red comes to
            // about 38.8 and may arrive as 38 or 39.
            EXPECT_NEAR(g, e, 1) << std::hex << c.in << " channel " << shift;
        }
    }
}

}  // namespace
}  // namespace qm

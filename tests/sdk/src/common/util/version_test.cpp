/*
 * Fixes how version text maps to one 32-bit number and back: the first part goes in from bit 16
 * up, the second from bit 8, the third from bit 0. Parts are added, not cut to their field, so a
 * large one carries into its neighbour.
 */
#include "sdk/src/common/util/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(Version, ParsesThreePartsSplitAtPunctuationRuns) {
    struct Case {
        std::wstring text;
        std::uint32_t packed;
    };
    // Fewer than three parts give 0. An empty part counts as 0, as in ".1.2", and so does one that
    // does not begin with a number, as in "v1". Digits are read up to the first other character,
    // so "3b" is 3.
    const std::vector<Case> cases = {
        {L"1.2.3", 0x010203},
        {L"1.2.3.4", 0x010203},
        {L"1..2...3", 0x010203},
        {L"1.2.3-beta", 0x010203},
        {L"1.2.3b", 0x010203},
        {L"1-2_3", 0x010203},
        {L"1.2.", 0x010200},
        {L".1.2", 0x000102},
        {L" 1. 2.\t3", 0x010203},
        {L"v1.2.3", 0x000203},
        {L"1.300.0", (1u << 16) + (300u << 8)},
        {L"0.0.256", 0x000100},
        {L"1.2", 0},
        {L"", 0},
        {L"...", 0},
        {L"1 2 3", 0},
        {L"1\u30012\u30013", 0},  // only ASCII punctuation separates
        // Parts beyond 32 bits saturate, they do not wrap.
        {L"99999999999.0.0", 0xFFFF0000u},
        {L"0.0.4294967296", 0xFFFFFFFFu},
        {L"0.0.4294967295", 0xFFFFFFFFu},
        {L"65535.255.255", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseVersion(c.text), c.packed) << c.text.size();
}

TEST(Version, FormatsTheThreeFields) {
    EXPECT_EQ(formatVersion(0), L"0.0.0");
    EXPECT_EQ(formatVersion(66051), L"1.2.3");
    // 300 is 256 + 44: the 256 carries into the first field and makes it 2, and 44 stays in the
    // second.
    EXPECT_EQ(formatVersion(parseVersion(L"1.300.0")), L"2.44.0");
    EXPECT_EQ(formatVersion(0xFFFFFFFFu), L"65535.255.255");
    EXPECT_EQ(formatVersion(0x0A000B), L"10.0.11");
}

TEST(Version, PackedVersionsCompareNumerically) {
    // 0x010A00 is greater than 0x010909, whereas comparing the texts would put "1.10" before
    // "1.9".
    EXPECT_GT(parseVersion(L"1.10.0"), parseVersion(L"1.9.9"));
    EXPECT_GT(parseVersion(L"2.0.0"), parseVersion(L"1.255.255"));
    EXPECT_EQ(parseVersion(formatVersion(0x021A05)), 0x021A05u);
}

}  // namespace
}  // namespace qm

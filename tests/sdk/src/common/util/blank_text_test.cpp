/*
 * Tests isBlankText, which decides whether a text would show nothing, and the three character sets
 * checked beside it: white space, default ignorables and combining marks. Sample texts come first,
 * then the code points on either side of the sets' edges, and last a comparison of each set with
 * the Unicode data over the whole code space. The edge lists need no outside tool, so they still
 * check the sets where the data file is missing.
 */
#include "sdk/src/common/util/blank_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_as_user.h"

namespace qm {
namespace {

// A text is blank when no character in it draws anything by itself. One visible character anywhere
// makes it not blank, and the empty text counts as blank.
TEST(BlankTextTest, OnlyWhiteSpaceAndCharactersThatDrawNothingAreBlank) {
    struct Case {
        const char* what;
        // Where wchar_t has 16 bits, the characters written with \U take two elements each, so the
        // expected results hold there only if such pairs are read as one character.
        std::wstring text;
        bool blank;
    };
    const std::vector<Case> cases = {
        {"empty", L"", true},
        {"ASCII white space", L" \t\n\v\f\r", true},
        {"next line, no-break and figure spaces", L"\u0085\u00A0\u2007", true},
        {"ogham, en quad to hair space", L"\u1680\u2000\u2001\u2005\u200A", true},
        {"line and paragraph separators", L"\u2028\u2029", true},
        {"narrow no-break, math and ideographic spaces", L"\u202F\u205F\u3000", true},
        {"soft hyphen", L"\u00AD", true},
        {"combining grapheme joiner", L"\u034F", true},
        {"Arabic letter mark", L"\u061C", true},
        {"zero width space to right-to-left mark", L"\u200B\u200C\u200D\u200E\u200F", true},
        {"word joiner and invisible operators", L"\u2060\u2061\u2064", true},
        {"bidirectional embeddings and isolates", L"\u202A\u202E\u2066\u2069", true},
        {"Hangul fillers", L"\u115F\u1160\u3164\uFFA0", true},
        {"braille pattern blank", L"\u2800", true},
        {"byte order mark", L"\uFEFF", true},
        {"variation selectors", L"\uFE00\uFE0F\U000E0100\U000E01EF", true},
        {"Mongolian selectors and vowel separator", L"\u180B\u180E\u180F", true},
        {"tags", L"\U000E0001\U000E0020\U000E007F", true},
        {"shorthand format controls, musical symbols", L"\U0001BCA0\U0001D173\U0001D17A", true},
        {"unassigned ignorable", L"\uFFF0\uFFF8\U000E0FFF", true},
        {"a mixture", L" \u00AD\u200B\u3164\u2800\uFEFF ", true},
        {"one letter among them", L"\u200B\u00ADa\u3164", false},
        {"a name", L"Beta Delay", false},
        {"a digit", L"0", false},
        {"a dot", L".", false},
        {"a control that is no white space", L"\x01", false},
        {"Hangul syllable", L"\uAC00", false},
        {"braille dot", L"\u2801", false},
        {"replacement character", L"\uFFFD", false},
        // Marks with nothing to sit on: acute accents, a spacing mark, an enclosing circle.
        {"four acute accents", L"\u0301\u0301\u0301\u0301", true},
        {"nonspacing, spacing and enclosing marks", L"\u0300\u036F\u0903\u20DD\u0488", true},
        {"marks among ignorables and spaces", L" \u0301\u200B\u0308\u3000\u2800\uFE0F\u0327 ", true},
        {"marks of other scripts", L"\u05B4\u0E31\U0001E4EC\U0001D167", true},
        {"a letter under its marks", L"e\u0301\u0301\u0301", false},
        {"marks before a letter", L"\u0301\u0301a", false},
        {"a letter among marks and ignorables", L"\u200B\u0301 x\u0308\u3164", false},
        {"a modifier letter, no mark", L"\u02B9\u0301", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isBlankText(c.text), c.blank) << c.what;
}

// The three sets, compared at their edges with Unicode's lists.
TEST(BlankTextTest, PropertiesEndWhereUnicodeEndsThem) {
    // First and last members of the ranges. A lone member such as 0x00AD is both at once.
    for (const char32_t c :
         {0x00ADu, 0x034Fu, 0x061Cu,  0x115Fu,  0x1160u,  0x17B4u,  0x17B5u,  0x180Bu, 0x180Fu, 0x200Bu,
          0x200Fu, 0x202Au, 0x202Eu,  0x2060u,  0x206Fu,  0x3164u,  0xFE00u,  0xFE0Fu, 0xFEFFu, 0xFFA0u,
          0xFFF0u, 0xFFF8u, 0x1BCA0u, 0x1BCA3u, 0x1D173u, 0x1D17Au, 0xE0000u, 0xE0FFFu})
        EXPECT_TRUE(isDefaultIgnorable(c)) << std::hex << std::uint32_t(c);
    // The neighbours just outside, such as 0x00AC and 0x00AE around 0x00AD. U+2800 belongs here
    // too: isBlankText takes it as blank although it is neither ignorable nor a mark, so these
    // sets alone do not cover it.
    for (const char32_t c :
         {0x00ACu,  0x00AEu,  0x034Eu,  0x0350u,  0x061Bu,  0x115Eu,  0x1161u, 0x17B3u, 0x17B6u,
          0x180Au,  0x1810u,  0x200Au,  0x2010u,  0x2029u,  0x202Fu,  0x205Fu, 0x2070u, 0x3163u,
          0x3165u,  0xFDFFu,  0xFE10u,  0xFEFEu,  0xFF00u,  0xFF9Fu,  0xFFA1u, 0xFFEFu, 0xFFF9u,
          0x1BC9Fu, 0x1BCA4u, 0x1D172u, 0x1D17Bu, 0xDFFFFu, 0xE1000u, 0x20u,   0x2800u})
        EXPECT_FALSE(isDefaultIgnorable(c)) << std::hex << std::uint32_t(c);
    for (const char32_t c : {0x09u, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x200Au, 0x2028u, 0x2029u,
                             0x202Fu, 0x205Fu, 0x3000u})
        EXPECT_TRUE(isWhiteSpace(c)) << std::hex << std::uint32_t(c);
    // Zero width characters such as 0x200B are blank without being white space; they count as
    // ignorable instead.
    for (const char32_t c :
         {0x08u,   0x0Eu,   0x1Fu,   0x21u,   0x84u,   0x86u,   0x9Fu,   0xA1u,   0x167Fu, 0x1681u, 0x1FFFu,
          0x200Bu, 0x2027u, 0x202Au, 0x202Eu, 0x2030u, 0x205Eu, 0x2060u, 0x2FFFu, 0x3001u, 0x3164u, 0xFEFFu})
        EXPECT_FALSE(isWhiteSpace(c)) << std::hex << std::uint32_t(c);
    // The sets may overlap: 0xE0100 to 0xE01EF are marks and lie within the ignorable range
    // 0xE0000 to 0xE0FFF as well.
    for (const char32_t c : {0x0300u, 0x036Fu, 0x0483u, 0x0489u, 0x08E3u, 0x0903u, 0x20D0u, 0x20F0u, 0x302Au,
                             0x302Fu, 0xFE20u, 0xFE2Fu, 0x1E4ECu, 0x1E4EFu, 0xE0100u, 0xE01EFu})
        EXPECT_TRUE(isCombiningMark(c)) << std::hex << std::uint32_t(c);
    for (const char32_t c :
         {0x02FFu, 0x0370u, 0x0482u, 0x048Au, 0x08E2u, 0x0904u, 0x20CFu, 0x20F1u, 0x3029u, 0x3030u, 0xFE1Fu,
          0xFE30u, 0x1E4EBu, 0x1E4F0u, 0xE00FFu, 0xE01F0u, 0x0041u, 0x2800u})
        EXPECT_FALSE(isCombiningMark(c)) << std::hex << std::uint32_t(c);
}

// Each set, code point by code point, against the ranges tools/unicode-ranges reads from the Unicode
// data files (the tables' source, Debian's unicode-data); skipped when the file is missing (a failure
// under CI, which installs the package).
void expectSameAsUnicodeData(const char* set, bool (*has)(char32_t) noexcept) {
    const test::RunResult listed = test::runCommand({"python3", QM_SOURCE_DIR "/tools/unicode-ranges", set});
    // Exit code 2 stands for the missing data file and is kept apart from other failures, which
    // the next check turns into a failed test.
    if (listed.exitedWith(2))
        QM_SKIP_OR_FAIL_UNDER_CI() << listed.output;
    // A failed ASSERT returns from this helper alone, which is possible only because it returns
    // void.
    ASSERT_TRUE(listed.exitedWith(0)) << listed.output;
    // One flag for each code point from 0 to 0x10FFFF, false until a listed range covers it.
    std::vector<bool> expected(0x110000, false);
    // Matches one range per brace pair: "{0x0300, 0x036F}," gives 0300 and 036F. Lower-case hex
    // digits would not match.
    const std::regex range(R"(\{0x([0-9A-F]+), 0x([0-9A-F]+)\},)");
    std::size_t ranges = 0;
    // The matches point into listed.output, which must stay unchanged during the loop. A
    // default-made iterator marks the end.
    for (std::sregex_iterator at(listed.output.begin(), listed.output.end(), range), end; at != end; ++at) {
        const unsigned long first = std::stoul((*at)[1].str(), nullptr, 16);
        const unsigned long last = std::stoul((*at)[2].str(), nullptr, 16);
        // Both checks must come before the fill, which would write outside the vector for a range
        // that is reversed or too high.
        ASSERT_LE(first, last);
        ASSERT_LT(last, expected.size());
        // The listed ranges include their last code point while std::fill stops before its end,
        // hence the added 1.
        std::fill(expected.begin() + static_cast<long>(first), expected.begin() + static_cast<long>(last) + 1,
                  true);
        ++ranges;
    }
    // If the tool's output no longer fits the pattern, no range is found. Without this check the
    // set would be compared with an empty one and the message would mislead.
    ASSERT_GT(ranges, 0u) << listed.output;
    // Differences are collected rather than checked one by one, so a wrong table gives one failure
    // and not thousands.
    std::vector<std::uint32_t> differing;
    for (char32_t c = 0; c < expected.size(); ++c)
        if (has(c) != expected[c])
            differing.push_back(static_cast<std::uint32_t>(c));
    std::ostringstream shown;
    // At most 20 code points are printed; the size compared below is still the full number.
    for (std::size_t i = 0; i < differing.size() && i < 20; ++i)
        shown << std::hex << std::uppercase << " U+" << differing[i];
    EXPECT_EQ(differing.size(), 0u) << "differing code points:" << shown.str();
}

TEST(BlankTextTest, CombiningMarksAreThoseOfUnicodeData) {
    // The name selects the set in the tool and must belong to the same property as the function
    // passed with it.
    expectSameAsUnicodeData("combining-mark", isCombiningMark);
}

TEST(BlankTextTest, WhiteSpaceIsThatOfUnicodeData) {
    expectSameAsUnicodeData("white-space", isWhiteSpace);
}

TEST(BlankTextTest, DefaultIgnorablesAreThoseOfUnicodeData) {
    expectSameAsUnicodeData("default-ignorable", isDefaultIgnorable);
}

}  // namespace
}  // namespace qm

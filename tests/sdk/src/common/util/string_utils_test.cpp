/*
 * Pins down the text helpers with tables of inputs and expected results, run through loops that
 * print a size or character code when a row fails. The affix, trim and split tests dwell on the
 * edges: empty text, an affix longer than the text, and characters that look blank but must
 * survive. The last test also feeds the parts from split back through join, which ties the two
 * functions together.
 */
#include "sdk/src/common/util/string_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

using Parts = std::vector<std::wstring>;

TEST(StringUtils, PrefixAndSuffixTestsCompareCodeUnits) {
    struct Case {
        std::wstring text;
        std::wstring affix;
        bool starts;
        bool ends;
    };
    // An empty affix matches any text, even an empty one, an affix longer than the text matches
    // nothing, and case counts.
    const std::vector<Case> cases = {
        {L"", L"", true, true},        {L"abc", L"", true, true},
        {L"abc", L"abc", true, true},  {L"ab", L"abc", false, false},
        {L"abc", L"ab", true, false},  {L"abc", L"bc", false, true},
        {L"Abc", L"ab", false, false}, {L"caf\u00E9", L"\u00E9", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(startsWith(c.text, c.affix), c.starts) << c.text.size() << " " << c.affix.size();
        EXPECT_EQ(endsWith(c.text, c.affix), c.ends) << c.text.size() << " " << c.affix.size();
    }
    EXPECT_TRUE(endsWith(std::string("archive.zip"), std::string(".zip")));
    EXPECT_FALSE(endsWith(std::string("zip"), std::string(".zip")));
    EXPECT_TRUE(startsWith(std::string("--plugins"), std::string("--")));
}

TEST(StringUtils, TrimRemovesExactlyItsOwnWhiteSpaceSet) {
    const std::wstring removed =
        L"\t\n\r \u1680\u180E\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2008\u200A\u205F\u3000";
    for (const wchar_t c : removed) {
        // The character stands at both ends and between a and b, so the check also proves that
        // trimming leaves the inside alone.
        const std::wstring padded = std::wstring(2, c) + L"a" + c + L"b" + std::wstring(1, c);
        EXPECT_EQ(trim(padded), std::wstring(L"a") + c + L"b") << std::hex << static_cast<int>(c);
    }
    // Some of these, such as the vertical tab and form feed, are white space to the standard C
    // functions, so replacing trim with an isspace-style test would break this list.
    const std::wstring kept = L"\u00A0\u2007\u2009\v\f\u0085\u200B\uFEFF";
    for (const wchar_t c : kept) {
        const std::wstring padded = std::wstring(1, c) + L"x" + c;
        EXPECT_EQ(trim(padded), padded) << std::hex << static_cast<int>(c);
    }
    EXPECT_EQ(trim(L" \u3000\t"), L"");
    EXPECT_EQ(trim(L""), L"");
    // Trimming stops at the first character outside the set: U+3000 goes, U+00A0 stays.
    EXPECT_EQ(trim(L"\u3000\u00A0x"), L"\u00A0x");
}

TEST(StringUtils, SplitKeepsTrimsAndDropsPartsAsAsked) {
    struct Case {
        std::wstring text;
        wchar_t separator;
        bool trimParts;
        bool dropEmpty;
        Parts expected;
    };
    // Without dropping, n separators give n + 1 parts: three commas in "a,,b," give four. So an
    // empty text gives one empty part, and no part at all once empty ones are dropped.
    const std::vector<Case> cases = {
        {L"a,,b,", L',', false, false, {L"a", L"", L"b", L""}},
        {L"a,,b,", L',', false, true, {L"a", L"b"}},
        {L",a", L',', false, false, {L"", L"a"}},
        {L"abc", L',', false, false, {L"abc"}},
        {L"", L',', false, false, {L""}},
        {L"", L',', true, true, {}},
        {L",", L',', false, false, {L"", L""}},
        // Trimming happens before dropping: a blank part is dropped only when trimmed.
        {L" a , \u3000 ,b ", L',', true, true, {L"a", L"b"}},
        {L" a , ,b ", L',', false, true, {L" a ", L" ", L"b "}},
        {L" a , ,b ", L',', true, false, {L"a", L"", L"b"}},
        {L"Quillmarsh  Installer (vq)", L' ', false, true, {L"Quillmarsh", L"Installer", L"(vq)"}},
        {L"line\n\n", L'\n', false, false, {L"line", L"", L""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(c.text, c.separator, c.trimParts, c.dropEmpty), c.expected) << c.text.size();
}

TEST(StringUtils, SplitOnNulSeparatesCommandWords) {
    // The length 13 is given because the text holds NULs and would otherwise be cut after "copy":
    // 4 + 1 + 4 + 2 + 2 characters.
    const std::wstring message(L"copy\0/a b\0\0/c", 13);
    EXPECT_EQ(split(message, L'\0', false, false), (Parts{L"copy", L"/a b", L"", L"/c"}));
}

TEST(StringUtils, JoinPutsTheSeparatorBetweenNeighboursOnly) {
    EXPECT_EQ(join({}, L", "), L"");
    EXPECT_EQ(join({L"one"}, L", "), L"one");
    // An empty element keeps the separators on both its sides, which the round trip below relies
    // on.
    EXPECT_EQ(join({L"a", L"", L"c"}, L", "), L"a, , c");
    EXPECT_EQ(join({L"a", L"b"}, L""), L"ab");
    // join undoes split when nothing is trimmed or dropped.
    for (const std::wstring text : {L"", L"x", L",,", L"a,b,,c,"})
        EXPECT_EQ(join(split(text, L',', false, false), L","), text);
}

}  // namespace
}  // namespace qm

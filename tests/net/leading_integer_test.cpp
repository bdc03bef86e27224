/*
 * Tests readLeadingInteger with a table of wide texts, each paired with the digit flag, overflow
 * flag and value it must give.
 */
#include "net/leading_integer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

TEST(LeadingIntegerTest, ReadsLikeStrtollAndFlagsWhatDoesNotFit) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::wstring text;
        bool anyDigit;
        bool overflow;
        std::int64_t value;
    };
    // A number that does not fit is clamped to the limit on its side: 9223372036854775808 is one
    // above kMax and gives kMax with the overflow flag, while kMax itself gives no flag. A sign
    // must be followed directly by a digit, so "- 5" holds no number.
    const Case cases[] = {
        {L"5000", true, false, 5000},
        {L" \t\r\n\v\f+42 bytes", true, false, 42},
        {L"-17x", true, false, -17},
        {L"007", true, false, 7},
        {L"-0", true, false, 0},
        {L"", false, false, 0},
        {L"  ", false, false, 0},
        {L"+", false, false, 0},
        {L"- 5", false, false, 0},
        {L"x5", false, false, 0},
        {L"\u00a05", false, false, 0},  // only ASCII white space is skipped
        {L"9223372036854775807", true, false, kMax},
        {L"-9223372036854775808", true, false, kMin},
        {L"9223372036854775808", true, true, kMax},
        {L"-9223372036854775809", true, true, kMin},
        {L"99999999999999999999999", true, true, kMax},
        {L"-99999999999999999999999", true, true, kMin},
    };
    for (const Case& c : cases) {
        // Appended: `"'" + std::string` trips g++ 12's false -Wstringop-overflow at -O3.
        SCOPED_TRACE(std::string("'").append(wideToUtf8(c.text)).append("'"));
        const LeadingInteger number = readLeadingInteger(c.text);
        // Only this flag tells a real zero such as "-0" from a text without a number, since the
        // value is 0 for both.
        EXPECT_EQ(number.anyDigit, c.anyDigit);
        EXPECT_EQ(number.overflow, c.overflow);
        EXPECT_EQ(number.value, c.value);
    }
}

}  // namespace
}  // namespace qm

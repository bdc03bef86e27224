/*
 * Runs tables of flags, digit count, unit and value through formatNumber and compares the exact
 * wide text. The tables cover rounding, signs, unit prefixes, the two alternative digit modes, the
 * length limit and non-finite values. Negative results expect U+2212 instead of a hyphen, and a
 * narrow no-break space stands before a prefix or unit.
 */
#include "sdk/src/common/util/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qm {
namespace {

constexpr std::uint32_t kPlus = NumberFormat::plusSign;
constexpr std::uint32_t kAdaptive = NumberFormat::adaptiveDecimals;
constexpr std::uint32_t kMilli = NumberFormat::milliPrefix;
constexpr std::uint32_t kKilo = NumberFormat::kiloPrefix;
constexpr std::uint32_t kSignificant = NumberFormat::significantDigits;

struct Case {
    std::uint32_t flags;
    std::int32_t digits;
    std::wstring unit;
    float value;
    std::wstring expected;
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The streamed values identify the failing row, since every row fails at this same line.
        EXPECT_EQ(formatNumber(NumberFormat{c.flags, c.digits, c.unit}, c.value), c.expected)
            << "flags " << c.flags << " digits " << c.digits << " value " << c.value;
    }
}

TEST(NumberFormat, FixedDecimalsRoundTheExactValueTiesToEven) {
    // 2.5 and 0.25 are exact in binary and so are true ties, going to the even digits 2 and 0.2. A
    // negative digit count acts like 0, so 1.7 with -3 gives "2".
    expectCases({
        {0, 0, L"", 42.6f, L"43"},
        {0, 0, L"", 2.5f, L"2"},
        {0, 0, L"", 3.5f, L"4"},
        {0, 1, L"", 0.25f, L"0.2"},
        // 0.15f is slightly above 0.15 and 0.35f slightly below 0.35.
        {0, 1, L"", 0.15f, L"0.2"},
        {0, 1, L"", 0.35f, L"0.3"},
        {0, -3, L"", 1.7f, L"2"},
        {0, 3, L"", 1.0f, L"1.000"},
    });
}

TEST(NumberFormat, SignsUseMinusSignAndOptionalPlus) {
    // Negative zero counts as positive, but -0.4 keeps its minus sign although its digits round to
    // 0.
    expectCases({
        {0, 0, L"", -2.0f, L"\u22122"},
        {0, 1, L"", -0.0f, L"0.0"},
        {kPlus, 1, L"", -0.0f, L"+0.0"},
        {kPlus, 0, L"", 7.0f, L"+7"},
        {kPlus, 0, L"", -7.0f, L"\u22127"},
        {0, 0, L"%", -0.4f, L"\u22120\u202F%"},
    });
}

TEST(NumberFormat, UnitPrefixesScaleTheValue) {
    // Kilo applies from 1000 on, so 999 stays unscaled. Milli applies below 1, zero included,
    // hence "0 ms" but "2 s".
    expectCases({
        {kKilo, 1, L"Hz", 1500.0f, L"1.5\u202FkHz"},
        {kKilo, 0, L"", 1000.0f, L"1\u202Fk"},
        {kKilo, 0, L"", 999.0f, L"999"},
        {kKilo | kMilli, 2, L"B", 2048.0f, L"2.05\u202FkB"},
        {kMilli, 1, L"s", 0.25f, L"250.0\u202Fms"},
        {kMilli, 1, L"V", -0.0042f, L"\u22124.2\u202FmV"},
        {kMilli, 0, L"s", 0.0f, L"0\u202Fms"},
        {kMilli, 0, L"s", 2.0f, L"2\u202Fs"},
        {kKilo, 0, L"", 0.5f, L"0"},
    });
}

TEST(NumberFormat, AdaptiveDecimalsTrimOrExtendToTheMinimum) {
    // The digit count is a minimum here: 1.5 with 2 is filled up to "1.50", while 3.14159 with 0
    // still shows four decimals and 2.0 shows none.
    expectCases({
        {kAdaptive, 2, L"", 1.5f, L"1.50"},
        {kAdaptive, 2, L"", 1000.0f, L"1000.00"},
        {kAdaptive, 2, L"", 12345.0f, L"12345.00"},
        {kAdaptive, 0, L"", 3.14159f, L"3.1416"},
        {kAdaptive, 0, L"", 2.0f, L"2"},
        {kAdaptive, 1, L"", 25.5f, L"25.5"},
        {kAdaptive, 0, L"", 10000.0f, L"10000"},
    });
}

TEST(NumberFormat, SignificantDigitsRoundBeforeWriting) {
    // With 3 digits, 1234.5 is rounded at the tens and filled with a zero. A leading 0 uses up a
    // digit, so 0.5678 with 2 keeps one decimal.
    expectCases({
        {kSignificant, 3, L"", 1234.5f, L"1230"},
        {kSignificant, 3, L"", 1.2345f, L"1.23"},
        {kSignificant, 3, L"", 99.95f, L"99.9"},
        {kSignificant, 2, L"", -0.5678f, L"\u22120.6"},
        {kSignificant, 2, L"", 0.0f, L"0.0"},
        {kSignificant | kAdaptive, 2, L"", 1.5f, L"1.5"},
        {kSignificant | kAdaptive, 3, L"", 2.0f, L"2.00"},
    });
}

TEST(NumberFormat, TrimmingNeverEatsZerosOfAnInteger) {
    // With no decimals written there is nothing to trim: "10000" must not lose a digit.
    expectCases({
        {kSignificant | kAdaptive, 0, L"", 10000.0f, L"10000"},
        {kSignificant | kAdaptive, 0, L"", 200000.0f, L"200000"},
    });
}

TEST(NumberFormat, TooLongNumbersGiveEmptyText) {
    // "1." and 98 decimals make 100 characters, the longest text accepted. One more decimal or a
    // minus sign makes 101 and gives empty text.
    const std::wstring hundred = formatNumber(NumberFormat{0, 98, L""}, 1.0f);
    EXPECT_EQ(hundred.size(), 100u);
    EXPECT_EQ(formatNumber(NumberFormat{0, 99, L""}, 1.0f), L"");
    EXPECT_EQ(formatNumber(NumberFormat{0, 98, L""}, -1.0f), L"");
    EXPECT_EQ(formatNumber(NumberFormat{0, std::numeric_limits<std::int32_t>::max(), L"x"}, 1.0f), L"");
    EXPECT_EQ(formatNumber(NumberFormat{kAdaptive, std::numeric_limits<std::int32_t>::max(), L""}, 1.0f),
              L"");
    EXPECT_EQ(formatNumber(NumberFormat{0, 0, L""}, std::numeric_limits<float>::max()).size(), 39u);
}

TEST(NumberFormat, NonFiniteValuesAreWrittenAsWords) {
    const float quietNan = std::numeric_limits<float>::quiet_NaN();
    // Digit counts and prefixes do not apply, so infinity with kilo reads "Hz", not "kHz"; the
    // plus flag marks infinity but not NaN. The NaN rows differ in sign, quiet bit and payload,
    // which is why two are built from raw bits.
    expectCases({
        {0, 2, L"", std::numeric_limits<float>::infinity(), L"inf"},
        {kPlus | kKilo, 2, L"Hz", std::numeric_limits<float>::infinity(), L"+inf\u202FHz"},
        {kAdaptive, 2, L"", -std::numeric_limits<float>::infinity(), L"\u2212inf"},
        {kPlus, 0, L"", quietNan, L"nan"},
        {0, 0, L"", -quietNan, L"\u2212nan(ind)"},
        {0, 0, L"", std::bit_cast<float>(0xFFC00001u), L"\u2212nan"},
        {0, 0, L"", std::bit_cast<float>(0x7FA00000u), L"nan(snan)"},
    });
}

}  // namespace
}  // namespace qm

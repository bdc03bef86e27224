/*
 * Checks how a signed day count turns into date text, on both sides of day 0 and at the limits of
 * 32 bits.
 */
#include "frontend/release_day_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace qm {
namespace {

TEST(ReleaseDayTextTest, DaysCountFromTheFirstOfJanuary1970InUtc) {
    const struct {
        std::int32_t day;
        const wchar_t* text;
    } cases[] = {
        {0, L"1970-01-01"},
        {365, L"1971-01-01"},
        {-1, L"1969-12-31"},
        {19097, L"2022-04-15"},
        {18518, L"2020-09-13"},
        {11016, L"2000-02-29"},
        {std::numeric_limits<std::int32_t>::max(), L"5881580-07-11"},
        {std::numeric_limits<std::int32_t>::min(), L"-5877641-06-23"},
    };
    // A failure prints the day number, since the texts alone don't name the row.
    for (const auto& c : cases)
        EXPECT_EQ(releaseDayText(c.day), c.text) << c.day;
}

}  // namespace
}  // namespace qm

#include "engine/request_number.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qm {
namespace {

TEST(RequestNumberTest, ReadsTheWholeUnsignedRange) {
    struct Case {
        std::wstring text;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {L"1", 1},
        {L"12", 12},
        {L"2147483648", 2147483648u},  // beyond a signed reading
        {L"4294967295", 4294967295u},
        {L"  +7", 7},  // leading blanks and a plus sign, as the protocol reads numbers
        {L"8x", 8},    // the digits end at the first other character
        {L"0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseRequestNumber(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
}

TEST(RequestNumberTest, RefusesNegativeLargeAndMissingNumbers) {
    for (const std::wstring text : {L"-1", L"-0", L"4294967296", L"99999999999999999999"})
        EXPECT_THROW(parseRequestNumber(text), std::out_of_range) << std::string(text.begin(), text.end());
    for (const std::wstring text : {L"", L"abc", L" ", L"+", L"x1"})
        EXPECT_THROW(parseRequestNumber(text), std::invalid_argument)
            << std::string(text.begin(), text.end());
}

}  // namespace
}  // namespace qm

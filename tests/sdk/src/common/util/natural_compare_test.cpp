/*
 * Checks a text comparison that orders runs of digits by their numeric value and the text between
 * them without regard to case at first, and also the splitting into runs. Results are compared as
 * exactly -1, 0 or 1, and each pair is tried both ways round.
 */
#include "sdk/src/common/util/natural_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sdk/src/common/util/utf.h"
#include "tests/support/sandbox_root.h"

namespace qm {
namespace {

class NaturalCompareTest : public ::testing::Test {
  protected:
    void SetUp() override { test::processSandboxRoot(); }  // the locale may log a warning
};

TEST_F(NaturalCompareTest, OrdersDigitRunsByValue) {
    struct Case {
        std::wstring a;
        std::wstring b;
        int expected;
    };
    // The first difference in value decides: 9 against 10 settles "x 9 y" before y and a are
    // looked at. Equal values fall back on the leading zeros, so "7" comes before "007".
    const Case cases[] = {
        {L"file2", L"file10", -1},
        {L"a1", L"a01", -1},
        {L"abc", L"abc1", -1},
        {L"File2", L"file10", -1},
        {L"x 9 y", L"x 10 a", -1},
        {L"2", L"10", -1},
        {L"v1.10.0", L"v1.9.9", 1},
        {L"same7", L"same7", 0},
        {L"", L"a", -1},
        {L"007", L"7", 1},
        {L"0", L"00", -1},
        // Digit runs far beyond 64 bits compare by value and never throw.
        {L"v99999999999999999999999", L"v100000000000000000000000", -1},
        {L"v100000000000000000000001", L"v100000000000000000000000", 1},
        {L"v0000000000000000000000000000000000000012", L"v13", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.a) + " vs " + wideToUtf8(c.b));
        EXPECT_EQ(naturalCompare(c.a, c.b), c.expected);
        EXPECT_EQ(naturalCompare(c.b, c.a), -c.expected);
    }
}

TEST_F(NaturalCompareTest, TextsDifferingOnlyInCaseGetAStableOrder) {
    const int forward = naturalCompare(L"abc", L"ABC");
    // Only a nonzero, antisymmetric result is required; which case comes first is left open.
    EXPECT_NE(forward, 0);
    EXPECT_EQ(naturalCompare(L"ABC", L"abc"), -forward);
}

TEST_F(NaturalCompareTest, SortsAProductList) {
    std::vector<std::wstring> names = {L"Synth 10", L"synth 2", L"Synth 1", L"Bass", L"Synth 02", L"bass 3"};
    std::stable_sort(names.begin(), names.end(),
                     [](const std::wstring& a, const std::wstring& b) { return naturalCompare(a, b) < 0; });
    // "synth 2" and "Synth 02" have the same value, so the extra zero puts the latter behind.
    const std::vector<std::wstring> expected = {L"Bass",    L"bass 3",   L"Synth 1",
                                                L"synth 2", L"Synth 02", L"Synth 10"};
    EXPECT_EQ(names, expected);
}

TEST_F(NaturalCompareTest, SplitDigitRunsAlternatesStartingWithText) {
    struct Case {
        std::wstring text;
        std::vector<std::wstring> runs;
    };
    // Text sits at even indexes and digits at odd ones, so "12ab" needs an empty first element.
    const Case cases[] = {
        {L"", {L""}},
        {L"abc", {L"abc"}},
        {L"12ab", {L"", L"12", L"ab"}},
        {L"file10.txt", {L"file", L"10", L".txt"}},
        {L"a1b22", {L"a", L"1", L"b", L"22"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitDigitRuns(c.text), c.runs) << wideToUtf8(c.text);
}

}  // namespace
}  // namespace qm

/*
 * Checks keyName, which turns a key code into display text, against a table built here by hand.
 * One test sweeps a range of codes wider than the table and expects "NOKEY" wherever the table has
 * no entry; the other pins single codes at the borders of the named ranges. The table and keyName
 * share no data, so a change to a name has to be made in both places.
 */
#include "ui/core/key_codes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qm {
namespace {

// The whole naming table, spelled out independently of the code under test.
std::map<int, std::wstring> namedCodes() {
    std::map<int, std::wstring> names = {
        {8, L"Backspace"},  {9, L"Tab"},
        {13, L"Enter"},     {16, L"Shift"},
        {17, L"Control"},   {18, L"Alt"},
        {19, L"Pause"},     {27, L"Escape"},
        {32, L"Space"},     {33, L"Page Up"},
        {34, L"Page Down"}, {35, L"End"},
        {36, L"Home"},      {37, L"Left"},
        {38, L"Up"},        {39, L"Right"},
        {40, L"Down"},      {45, L"Insert"},
        {46, L"Delete"},    {106, L"Num *"},
        {107, L"Num +"},    {108, L"Num Separator"},
        {109, L"Num -"},    {110, L"Num Decimal"},
        {111, L"Num /"},    {160, L"LShift"},
        {161, L"RShift"},   {162, L"LControl"},
        {163, L"RControl"}, {187, L"+"},
        {188, L","},        {189, L"-"},
        {190, L"."},
    };
    const wchar_t* digits[] = {L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9"};
    // Each digit has two codes: 48 to 57 give the bare digit and 96 to 105 the "Num " form, so 53
    // is "5" and 101 is "Num 5".
    for (int i = 0; i < 10; ++i) {
        names[48 + i] = digits[i];
        names[96 + i] = std::wstring(L"Num ") + digits[i];
    }
    const std::wstring letters = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 0; i < 26; ++i) {
        names[65 + i] = std::wstring(1, letters[static_cast<std::size_t>(i)]);
    }
    // Counts from 1 so that i is also the number in the name: 112 is F1 and 135 is F24.
    for (int i = 1; i <= 24; ++i) {
        names[111 + i] = L"F" + std::to_wstring(i);
    }
    return names;
}

TEST(KeyName, EveryCodeFromMinusTenTo300HasItsTableNameOrNoKey) {
    const std::map<int, std::wstring> names = namedCodes();
    // 33 listed names, 20 digits, 26 letters and 24 function keys make 103. A code entered twice
    // would collapse into one map entry and show up here as a smaller size.
    ASSERT_EQ(names.size(), 103u);
    // The range runs past both ends of the table, whose codes span 8 to 190, so negative and large
    // codes are covered as well as the gaps.
    for (int code = -10; code <= 300; ++code) {
        const auto found = names.find(code);
        const std::wstring expected = found == names.end() ? L"NOKEY" : found->second;
        EXPECT_EQ(keyName(code), expected) << code;
    }
}

TEST(KeyName, EdgesOfTheTable) {
    struct Case {
        int code;
        const wchar_t* name;
    };
    // Most of the unnamed codes sit right beside a named one, such as 7 before Backspace, 64
    // before A and 136 after F24, where an off-by-one would show.
    const Case cases[] = {{7, L"NOKEY"},
                          {10, L"NOKEY"},
                          {64, L"NOKEY"},
                          {191, L"NOKEY"},
                          {-1, L"NOKEY"},
                          {8, L"Backspace"},
                          {190, L"."},
                          {112, L"F1"},
                          {135, L"F24"},
                          {136, L"NOKEY"},
                          {keys::Escape, L"Escape"},
                          {keys::Delete, L"Delete"}};
    for (const Case& c : cases) {
        EXPECT_EQ(keyName(c.code), c.name) << c.code;
    }
}

}  // namespace
}  // namespace qm

/*
 * Classifies characters by binary search in two constant range tables; isBlankText combines both
 * with one extra character and stops at the first that fits none.
 */
#include "sdk/src/common/util/blank_text.h"

#include <algorithm>

namespace qm {

namespace {

// Both ends belong to the range.
struct Range {
    char32_t first;
    char32_t last;
};

// Sorted and disjoint.
template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t c) noexcept {
    const Range* const end = ranges + N;
    // Finds the first range that does not end before c, the only one that can hold it. For 0x200B
    // in kWhiteSpace that is 0x2028-0x2029, which starts after it, so the answer is no.
    const Range* const at = std::lower_bound(
        ranges, end, c, [](const Range& range, char32_t value) { return range.last < value; });
    return at != end && at->first <= c;
}

constexpr Range kDefaultIgnorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

constexpr Range kWhiteSpace[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

constexpr char32_t kBraillePatternBlank = 0x2800;

}  // namespace

bool isDefaultIgnorable(char32_t c) noexcept {
    return inRanges(kDefaultIgnorable, c);
}

bool isWhiteSpace(char32_t c) noexcept {
    return inRanges(kWhiteSpace, c);
}

bool isBlankText(std::wstring_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](wchar_t w) {
        // Takes each wchar_t as a whole code point, as on Linux; 16-bit units would never match
        // the ranges above 0xFFFF.
        const auto c = static_cast<char32_t>(w);
        return isWhiteSpace(c) || isDefaultIgnorable(c) || c == kBraillePatternBlank;
    });
}

}  // namespace qm

/*
 * Parses in one pass and never leaves the signed 64-bit range: digits are gathered as a negative
 * number, and the sign is applied at the end.
 */
#include "net/leading_integer.h"

#include <limits>

namespace qm {

LeadingInteger readLeadingInteger(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Accumulate towards the negative side, which holds one value more.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    LeadingInteger result;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        result.anyDigit = true;
        const int digit = static_cast<int>(text[i] - L'0');
        // Tested before the multiplication, which could itself overflow. For digit 8 the bound is
        // -922337203685477580, for digit 9 it is -922337203685477579, so a value of
        // -922337203685477580 accepts an 8 but not a 9.
        if (result.overflow || value < (kMin + digit) / 10) {
            result.overflow = true;  // the remaining digits are read but change nothing
        } else {
            value = value * 10 - digit;
        }
    }
    // 9223372036854775808 without a minus fits only as kMin, which cannot be negated.
    if (!negative && value == kMin) {
        result.overflow = true;
    }
    if (result.overflow) {
        result.value = negative ? kMin : kMax;
    } else {
        result.value = negative ? value : -value;
    }
    return result;
}

}  // namespace qm

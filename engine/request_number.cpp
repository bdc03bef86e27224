/*
 * Scans once from the left, past white space, sign and digits, and ignores whatever follows the
 * digits.
 */
#include "engine/request_number.h"

#include <cwctype>
#include <limits>
#include <stdexcept>

namespace qm {

std::uint32_t parseRequestNumber(std::wstring_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at])))
        ++at;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
        // Thrown before any digit is looked at, so "-0" and a lone "-" are out of range too.
        if (text[at] == L'-')
            throw std::out_of_range("parseRequestNumber: negative request number");
        ++at;
    }
    if (at == text.size() || text[at] < L'0' || text[at] > L'9')
        throw std::invalid_argument("parseRequestNumber: no request number");
    // Checked after each digit, the value enters a step at 4294967295 at most, so times 10 plus 9
    // cannot overflow 64 bits.
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        value = value * 10 + static_cast<std::uint64_t>(text[at] - L'0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            throw std::out_of_range("parseRequestNumber: request number above 4294967295");
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace qm

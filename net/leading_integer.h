// The integer at the start of a header value, read the way strtoll reads one: white space skipped,
// an optional sign, then digits up to the first character that is not one. The callers differ only
// in what a value without digits or beyond the 64-bit range means to them.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm {

struct LeadingInteger {
    bool anyDigit = false;  // false: no digit at all, and value is 0
    bool overflow = false;  // true: beyond the signed 64-bit range, and value is the nearer limit
    std::int64_t value = 0;
};

LeadingInteger readLeadingInteger(std::wstring_view text);

}  // namespace qm

// Number formatting with an optional milli or kilo unit prefix, fixed, adaptive or significant
// decimals and a unit; negative numbers use the minus sign U+2212.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

struct NumberFormat {
    static constexpr std::uint32_t plusSign = 1;            // "+" in front of values >= 0
    static constexpr std::uint32_t adaptiveDecimals = 2;    // up to 4 decimals, trailing zeros cut to digits
    static constexpr std::uint32_t milliPrefix = 4;         // "m" for values below 1
    static constexpr std::uint32_t kiloPrefix = 8;          // "k" for values of 1000 and more
    static constexpr std::uint32_t significantDigits = 16;  // digits counts significant digits

    std::uint32_t flags = 0;
    std::int32_t digits = 0;  // decimals, or significant digits; negative counts as 0
    std::wstring unit;        // written after U+202F and the prefix; may be empty
};

// Formats v; empty text when the number would need more than 100 characters.
std::wstring formatNumber(const NumberFormat& format, float v);

}  // namespace qm

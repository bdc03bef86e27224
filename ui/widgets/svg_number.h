// Number reading of the SVG subset. Conversions look only at the characters scanned, in any locale;
// text that is not a plain decimal number, or one out of float range, gives 0.
#pragma once

#include <cstddef>
#include <string_view>

namespace qm {

// A path-data number at position: skips white space and commas, takes an optional '-', digits and an
// optional '.' with digits ('+' and exponents are not part of it), then skips white space and
// commas again. 0 when no character was taken.
float readSvgNumber(std::string_view text, std::size_t& position);

// An attribute value read as the leading decimal number of the text (sign and exponent allowed,
// leading white space skipped, units and anything after ignored). "inf", "nan" and hexadecimal
// numbers give 0, as do a missing or empty value.
float readSvgAttributeNumber(std::string_view value);

}  // namespace qm

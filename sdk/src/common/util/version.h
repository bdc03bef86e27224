// Packed versions (major << 16 | minor << 8 | patch), compared as plain unsigned numbers, and
// their text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// Packs the first three parts of a version text split at runs of ASCII punctuation; 0 when the
// text has fewer than three parts. Parts are not masked: a minor or patch of 256 or more carries
// into the fields above it ("1.300.0" is 2.44.0); a part too large for 32 bits reads as 4294967295.
std::uint32_t parseVersion(std::wstring_view text);

// "major.minor.patch" from bits 16-31, 8-15 and 0-7.
std::wstring formatVersion(std::uint32_t version);

}  // namespace qm

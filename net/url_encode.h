// urlEncode: percent-encodes a text for a URL query, byte by byte of its UTF-8 form.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// Letters, digits and !()*-._~ stay; every other byte becomes "%" and two lower-case hex digits.
std::wstring urlEncode(std::wstring_view text);

}  // namespace qm

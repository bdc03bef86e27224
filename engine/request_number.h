// Request numbers of the file-command protocol: unsigned 32-bit, never 0, written in decimal. Both
// ends read them back with an explicit range check, so every number the client can give out (up to
// 4294967295) is answerable and nothing negative or larger is taken for one.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm {

// Reads a request number as the protocol defines the reading: leading white space is skipped, a "+"
// is accepted, the digits run to the first character that is not one. Throws std::invalid_argument
// when no digit follows, and std::out_of_range for a "-" sign or a value above 4294967295.
std::uint32_t parseRequestNumber(std::wstring_view text);

}  // namespace qm

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks), as sent in HTTP basic
// authorisation.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qm {

std::wstring base64Encode(std::string_view bytes);
std::wstring base64Encode(std::span<const unsigned char> bytes);

}  // namespace qm

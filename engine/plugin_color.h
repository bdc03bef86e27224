// The colour of a product in the front end, as the release index gives it: hexadecimal RGB text made
// into an opaque ARGB colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

// Magenta: the colour of a product whose index entry gives none, or none that reads.
inline constexpr std::uint32_t kDefaultPluginColor = 0xFFFF00FF;

// The text read as a base-16 integer the way the standard conversion reads it (leading white space,
// a sign and a "0x" prefix allowed; reading stops at the first other character), combined with
// 0xFF000000. Nothing (or text without hexadecimal digits, or a value outside the signed 32-bit
// range) gives kDefaultPluginColor.
std::uint32_t pluginColorFromText(std::optional<std::wstring_view> text);

}  // namespace qm

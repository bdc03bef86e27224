// Colours as the drawing layer takes them: 32-bit ARGB, alpha in the top byte, not premultiplied.
#pragma once

#include <cstdint>

namespace qm::gfx {

using Color = std::uint32_t;

constexpr Color kTransparent = 0x00000000;
constexpr Color kBlack = 0xFF000000;
constexpr Color kWhite = 0xFFFFFFFF;

constexpr Color argb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Color(a) << 24 | Color(r) << 16 | Color(g) << 8 | Color(b);
}
constexpr std::uint8_t alphaOf(Color c) {
    return std::uint8_t(c >> 24);
}
constexpr std::uint8_t redOf(Color c) {
    return std::uint8_t(c >> 16);
}
constexpr std::uint8_t greenOf(Color c) {
    return std::uint8_t(c >> 8);
}
constexpr std::uint8_t blueOf(Color c) {
    return std::uint8_t(c);
}
constexpr Color withAlpha(Color c, std::uint8_t a) {
    return (c & 0x00FFFFFF) | Color(a) << 24;
}

// Cairo's ARGB32 pixels hold colour premultiplied by alpha.
std::uint32_t premultiply(Color c);
Color unpremultiply(std::uint32_t pixel);

}  // namespace qm::gfx

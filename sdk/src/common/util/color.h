// Colour arithmetic on packed ARGB colours (alpha in bits 24-31, then red, green, blue) and on
// linear-light RGB floats: blending and the perceived-lightness HSL of colour themes.
#pragma once

#include <cstdint>

namespace qm {

struct RgbFloats {
    float red = 0;
    float green = 0;
    float blue = 0;
};

// Per channel a * (1 - t) + b * t, truncated; callers keep t within 0 to 1.
std::uint32_t lerpColor(std::uint32_t a, std::uint32_t b, float t);

// Hue in turns (only its fractional part matters), saturation and lightness 0 to 1. The result is
// linear light whose Rec. 709 luma equals the lightness; where the hue cannot reach it, the colour
// is blended toward white.
RgbFloats colorFromHsl(float hue, float saturation, float lightness);

// Encodes linear-light channels for display and packs them, opaque; out-of-range values clamp and
// NaN packs as 0.
std::uint32_t colorFromRgbFloats(float red, float green, float blue);
std::uint32_t colorFromRgbFloats(const RgbFloats& rgb);

}  // namespace qm

#include "sdk/src/common/util/color.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// Display encoding of linear light: a plain power with the usual display gamma of 2.2.
constexpr float kDisplayExponent = 1.0f / 2.2f;

// Truncation toward zero; values beyond 32 bits and NaN would make the cast undefined, so they
// saturate (NaN gives 0). Unchanged for every t within 0 to 1.
std::int32_t truncateToInt(float value) {
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

float luma(const RgbFloats& c) {
    return 0.2126f * c.red + 0.7152f * c.green + 0.0722f * c.blue;
}

std::uint32_t packChannel(float value) {
    // Nothing below zero light (NaN included) reaches the power: pow would turn -inf into +inf.
    if (!(value > 0.0f))
        return 0;
    const float scaled = std::pow(value, kDisplayExponent) * 255.0f + 0.5f;
    // Equivalent to truncating, then clamping to at most 255 and at least 0; NaN packs as 0.
    if (!(scaled >= 1.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<std::uint32_t>(scaled);
}

}  // namespace

std::uint32_t lerpColor(std::uint32_t a, std::uint32_t b, float t) {
    const float u = 1.0f - t;
    auto channel = [&](int shift) {
        const auto ca = static_cast<float>((a >> shift) & 255);
        const auto cb = static_cast<float>((b >> shift) & 255);
        return static_cast<std::uint32_t>(truncateToInt(ca * u + cb * t));
    };
    return channel(24) << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

RgbFloats colorFromHsl(float hue, float saturation, float lightness) {
    auto channel = [&](float offset) {
        float x = hue + offset;
        x = (x - std::floor(x + 0.5f)) * 6.0f;
        const float c = std::clamp(2.0f - std::fabs(x), 0.0f, 1.0f);
        return 1.0f + saturation * (c - 1.0f);
    };
    RgbFloats rgb{channel(0.0f), channel(2.0f / 3.0f), channel(1.0f / 3.0f)};
    const float scale = lightness / luma(rgb);
    rgb.red *= scale;
    rgb.green *= scale;
    rgb.blue *= scale;

    const float largest = std::max({rgb.red, rgb.green, rgb.blue});
    if (!(largest > 1.0f))
        return rgb;
    rgb.red /= largest;
    rgb.green /= largest;
    rgb.blue /= largest;
    const float normalisedLuma = luma(rgb);
    // A colour already at full luma (grey asked above lightness 1) is white; blending would divide
    // by zero.
    if (normalisedLuma < 1.0f) {
        const float k = (lightness - normalisedLuma) / (1.0f - normalisedLuma);
        rgb.red += k * (1.0f - rgb.red);
        rgb.green += k * (1.0f - rgb.green);
        rgb.blue += k * (1.0f - rgb.blue);
    }
    return rgb;
}

std::uint32_t colorFromRgbFloats(float red, float green, float blue) {
    return 0xFF000000u | packChannel(red) << 16 | packChannel(green) << 8 | packChannel(blue);
}

std::uint32_t colorFromRgbFloats(const RgbFloats& rgb) {
    return colorFromRgbFloats(rgb.red, rgb.green, rgb.blue);
}

}  // namespace qm

// The style a typeface is asked for or has: weight (100 to 900), width (1 to 9, 5 normal) and slant.
#pragma once

#include <cstdint>

namespace qm::gfx {

struct FontStyle {
    enum class Slant : std::uint8_t { Upright, Italic, Oblique };

    static constexpr int kNormalWeight = 400;
    static constexpr int kBoldWeight = 700;
    static constexpr int kNormalWidth = 5;

    int weight = kNormalWeight;
    int width = kNormalWidth;
    Slant slant = Slant::Upright;

    bool operator==(const FontStyle&) const = default;
};

}  // namespace qm::gfx

// A colour filter of 20 floats, row-major 4 x 5 (rows R, G, B, A; columns R, G, B, A, offset), acting
// on unpremultiplied channels in 0..1 with offsets in the same unit.
#pragma once

#include <array>

#include "ui/gfx/color.h"

namespace qm::gfx {

struct ColorMatrix {
    std::array<float, 20> values{1, 0, 0, 0, 0,  //
                                 0, 1, 0, 0, 0,  //
                                 0, 0, 1, 0, 0,  //
                                 0, 0, 0, 1, 0};

    bool operator==(const ColorMatrix&) const = default;
    float& at(int row, int column) { return values[std::size_t(row * 5 + column)]; }
    float at(int row, int column) const { return values[std::size_t(row * 5 + column)]; }
    bool isIdentity() const { return *this == ColorMatrix(); }

    // Maps an unpremultiplied colour; each result channel is clamped to 0..1 and rounded to 8 bits.
    Color apply(Color c) const;
};

}  // namespace qm::gfx

/*
 * Multiplies a colour by the matrix in float, each row starting from its offset, and rounds only
 * at the end.
 */
#include "ui/gfx/color_matrix.h"

#include <algorithm>
#include <cmath>

namespace qm::gfx {

Color ColorMatrix::apply(Color c) const {
    const float in[4] = {redOf(c) / 255.0f, greenOf(c) / 255.0f, blueOf(c) / 255.0f, alphaOf(c) / 255.0f};
    std::uint8_t out[4];
    for (int row = 0; row < 4; ++row) {
        float v = at(row, 4);
        for (int col = 0; col < 4; ++col) {
            v += at(row, col) * in[col];
        }
        // NaN clamps to 0 through the comparison below.
        v = v > 0 ? std::min(v, 1.0f) : 0.0f;
        // The clamp keeps the product within 0..255, so the cast cannot wrap; 0.5 becomes 128.
        out[row] = std::uint8_t(std::lround(v * 255.0f));
    }
    return argb(out[3], out[0], out[1], out[2]);
}

}  // namespace qm::gfx

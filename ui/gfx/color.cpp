/*
 * Converts between plain and premultiplied colour in integer arithmetic. Precision is lost on the
 * way: red 200 at alpha 128 is stored as 100 and comes back as 199.
 */
#include "ui/gfx/color.h"

namespace qm::gfx {

namespace {

std::uint32_t scaleChannel(std::uint32_t channel, std::uint32_t alpha) {
    // Exact rounding of channel * alpha / 255.
    const std::uint32_t t = channel * alpha + 128;
    return (t + (t >> 8)) >> 8;
}

}  // namespace

std::uint32_t premultiply(Color c) {
    const std::uint32_t a = alphaOf(c);
    if (a == 255) {
        return c;
    }
    return a << 24 | scaleChannel(redOf(c), a) << 16 | scaleChannel(greenOf(c), a) << 8 |
           scaleChannel(blueOf(c), a);
}

Color unpremultiply(std::uint32_t pixel) {
    const std::uint32_t a = pixel >> 24;
    if (a == 255) {
        return pixel;
    }
    // Keeps the division below away from zero.
    if (a == 0) {
        return kTransparent;
    }
    auto channel = [a](std::uint32_t v) -> std::uint32_t {
        const std::uint32_t c = (v * 255 + a / 2) / a;
        // A channel larger than its alpha would overflow its byte: 130 at alpha 128 gives 259.
        return c > 255 ? 255 : c;
    };
    return a << 24 | channel((pixel >> 16) & 0xFF) << 16 | channel((pixel >> 8) & 0xFF) << 8 |
           channel(pixel & 0xFF);
}

}  // namespace qm::gfx

// How image pixels are picked when an image is drawn at another size or position.
#pragma once

#include <cstdint>

namespace qm::gfx {

enum class FilterMode : std::uint8_t {
    Nearest,  // the closest pixel: hard edges when enlarged
    Linear,   // a blend of the four closest pixels
};

struct SamplingOptions {
    FilterMode filter = FilterMode::Nearest;

    bool operator==(const SamplingOptions&) const = default;
};

}  // namespace qm::gfx

// A width and height in whole device pixels.
#pragma once

#include <cstdint>

namespace qm::gfx {

struct ISize {
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const ISize&) const = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

}  // namespace qm::gfx

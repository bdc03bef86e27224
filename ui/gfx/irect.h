// A rectangle of whole device pixels: left and top inclusive, right and bottom exclusive.
#pragma once

#include <cstdint>

#include "ui/gfx/isize.h"

namespace qm::gfx {

struct IRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    static IRect makeLTRB(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        return {l, t, r, b};
    }
    static IRect makeXYWH(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        return {x, y, x + w, y + h};
    }
    static IRect makeWH(std::int32_t w, std::int32_t h) { return {0, 0, w, h}; }

    bool operator==(const IRect&) const = default;
    // 64 bits: the edges may lie more than 2^31 apart.
    std::int64_t width() const { return std::int64_t(right) - left; }
    std::int64_t height() const { return std::int64_t(bottom) - top; }
    bool isEmpty() const { return left >= right || top >= bottom; }
    bool contains(std::int32_t x, std::int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }

    // Shrinks to the overlap with other; when there is none, returns false and stays unchanged.
    bool intersect(const IRect& other);
    // Grows to hold other too; an empty rectangle on either side joins nothing.
    void join(const IRect& other);
    void offset(std::int32_t dx, std::int32_t dy);
};

}  // namespace qm::gfx

// A width and height in floating-point units.
#pragma once

namespace qm::gfx {

struct Size {
    float width = 0;
    float height = 0;

    bool operator==(const Size&) const = default;
    // True unless both sides are positive (NaN counts as empty).
    bool isEmpty() const { return !(width > 0 && height > 0); }
};

}  // namespace qm::gfx

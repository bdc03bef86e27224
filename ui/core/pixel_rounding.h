// Rounding of layout positions and pixel sizes to whole numbers, halves away from zero.
#pragma once

#include <cmath>

namespace qm {

// Adds the largest float below one half, carrying x's sign, and truncates: a value just below a
// half never rounds up (adding 0.5 in float would round 0.49999997 up to 1).
inline float roundHalfAwayFromZero(float x) {
    return std::trunc(x + std::copysign(0.49999997f, x));
}

}  // namespace qm

// Checks every drawing harness makes: finite geometry, and a drawing no larger than a fixed number
// of points per input byte (so no input costs more than linear work). A failed check aborts.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ui/widgets/drawing_data.h"

namespace qm::fuzz {

inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline void checkDrawing(const DrawingData& d, std::size_t inputSize, std::size_t pointsPerByte) {
    require(std::isfinite(d.width) && std::isfinite(d.height), "finite size");
    std::size_t points = 0;
    for (const DrawingElement& e : d.elements) {
        require(e.path.isFinite(), "finite path");
        if (e.stroke) {
            require(std::isfinite(e.stroke->strokeWidth()), "finite stroke width");
        }
        points += e.path.points().size() + 1;
    }
    require(points <= pointsPerByte * inputSize + 64, "points bounded by the input size");
}

}  // namespace qm::fuzz

// Vertical measures of a font at its size, in points; y grows downward, so the ascent is negative.
#pragma once

namespace qm::gfx {

struct FontMetrics {
    float ascent = 0;
    float descent = 0;
    float leading = 0;
    float underlineThickness = 0;
    float underlinePosition = 0;
    // The face states its underline; otherwise the two underline values are 0.
    bool underlineValid = false;
};

}  // namespace qm::gfx

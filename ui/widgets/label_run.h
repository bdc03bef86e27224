// LabelRun: the part of one of a line's spans that lies on that line, with its box. Its style is
// its span's: a run holds no copy of it, so a long text's runs stay small.
#pragma once

#include <cstdint>

#include "ui/gfx/rect.h"

namespace qm {

struct LabelRun {
    // Index of the first character in the label's displayText, and the count.
    std::int64_t start = 0;
    std::int64_t length = 0;
    // The rectangle in label coordinates, before any rotation.
    gfx::Rect box;
    // Index of the run's span in its line's span list.
    std::int32_t spanIndex = 0;
    // Cut and followed by an ellipsis.
    bool truncated = false;
};

}  // namespace qm

// LabelSpan: a styled stretch of a label's visible text: a parsed span of a paragraph, a line's copy
// of one, or a run (the part of a span that lies on one line, with its box).
#pragma once

#include <cstdint>
#include <string>

#include "ui/gfx/rect.h"

namespace qm {

struct LabelSpan {
    bool underline = false;
    bool bold = false;
    // Empty when the span is no link.
    std::wstring link;
    // Index of the first character in the label's displayText, and the count.
    std::int64_t start = 0;
    std::int64_t length = 0;
    // Runs: the rectangle in label coordinates, before any rotation.
    gfx::Rect box;
    // Runs: the index of the run's span in its line's span list.
    std::int32_t spanIndex = 0;
    // Line span copies: the pointer is over a run of this span on this line.
    bool hovered = false;
    // Runs: cut and followed by an ellipsis.
    bool truncated = false;
};

}  // namespace qm

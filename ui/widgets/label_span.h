// LabelSpan: a styled stretch of a label's visible text: a parsed span of a paragraph, or a line's
// copy of one.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

struct LabelSpan {
    // Empty when the span is no link.
    std::wstring link;
    // Index of the first character in the label's displayText, and the count.
    std::int64_t start = 0;
    std::int64_t length = 0;
    bool underline = false;
    bool bold = false;
    // Line span copies: the pointer is over a run of this span on this line.
    bool hovered = false;
};

}  // namespace qm

// readSvgDrawing: a single-pass reader of a small SVG subset (svg, g, path, rect, circle, polygon,
// polyline; fill, stroke, style and a group matrix) into a DrawingData, without an XML library.
#pragma once

#include <string_view>

#include "ui/widgets/drawing_data.h"

namespace qm {

// Never fails. A closing tag that does not match, or an svg element inside another element, gives an
// empty drawing; character data between tags ends reading and keeps what was read, as does nesting
// deeper than kMaxSvgDepth open elements.
DrawingData readSvgDrawing(std::string_view text);

inline constexpr std::size_t kMaxSvgDepth = 256;

}  // namespace qm

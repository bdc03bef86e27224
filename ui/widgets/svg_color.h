// parseSvgColor: the colours of the SVG subset: "#rgb", "#rrggbb", "rgb(r, g, b)" and "white".
#pragma once

#include <optional>
#include <string_view>

#include "ui/gfx/color.h"

namespace qm {

// An opaque colour, or none for "none", other words, empty text and malformed '#' values. Hex digits
// of either case count; other characters in a '#' word count as 0. rgb() parts are decimal
// integers clamped to 0..255 (missing or unreadable ones are 0).
std::optional<gfx::Color> parseSvgColor(std::string_view value);

}  // namespace qm

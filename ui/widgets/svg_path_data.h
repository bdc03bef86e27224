// readSvgPathData: the "d" attribute of the SVG subset (M, L, H, V, C, S, Q, T, Z and their relative
// forms; arcs draw nothing). Anything else where a command is expected empties the whole path.
#pragma once

#include <string_view>

#include "ui/gfx/path.h"

namespace qm {

gfx::Path readSvgPathData(std::string_view data);

}  // namespace qm

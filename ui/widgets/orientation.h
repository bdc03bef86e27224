// Orientation: the axis a scroller scrolls along or a scroll bar lies on.
#pragma once

#include <cstdint>

namespace qm {

enum class Orientation : std::int32_t { Horizontal = 0, Vertical = 1 };

}  // namespace qm

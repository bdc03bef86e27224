// Geometry brought into device space and cut down to a window around the surface, for a backend
// whose fixed-point device coordinates wrap beyond about 8 million pixels.
#pragma once

#include "ui/gfx/matrix.h"
#include "ui/gfx/path.h"
#include "ui/gfx/rect.h"

namespace qm::gfx {

// Device coordinates up to this size are drawn as they are.
constexpr float kSafeDeviceCoordinate = 1 << 22;

bool withinSafeDeviceRange(const Rect& deviceBounds);

// The path mapped by m, each contour flattened and clipped to window. Inside the window every
// point keeps its winding number, so fills and strokes there look the same as the original's.
Path clipToDeviceWindow(const Path& path, const Matrix& m, const Rect& window);

}  // namespace qm::gfx

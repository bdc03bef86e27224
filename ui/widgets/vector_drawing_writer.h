// writeVectorDrawing: encodes a drawing as a ".vec" operation stream that readVectorDrawing reads
// back. The format has neither quadratic curves nor a close operation: a quadratic is written as the
// equal cubic and a close as a line back to the contour's start. Paint alpha is not kept.
#pragma once

#include <string>

#include "ui/widgets/drawing_data.h"

namespace qm {

std::string writeVectorDrawing(const DrawingData& drawing);

}  // namespace qm

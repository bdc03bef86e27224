// readVectorDrawing: the reader of drawing files, the toolkit's compact ".vec" operation stream or,
// for data that begins with '<', the SVG subset.
#pragma once

#include <string_view>

#include "ui/widgets/drawing_data.h"

namespace qm {

// Never fails: unknown opcodes are skipped, incomplete elements dropped. Nothing past the data is
// read; an operation cut by the end of the data is dropped and reading ends there, as at the end
// of the data. A non-finite size gives an empty drawing, a non-finite coordinate or stroke width
// drops its element.
DrawingData readVectorDrawing(std::string_view data);

}  // namespace qm

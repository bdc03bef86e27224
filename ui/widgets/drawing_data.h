// DrawingData: a parsed vector drawing, a list of paths with their fill and stroke paints, in
// drawing units. The first element is painted on top.
#pragma once

#include <optional>
#include <vector>

#include "ui/gfx/paint.h"
#include "ui/gfx/path.h"

namespace qm {

struct DrawingElement {
    gfx::Path path;
    std::optional<gfx::Paint> fill;
    std::optional<gfx::Paint> stroke;
};

struct DrawingData {
    std::vector<DrawingElement> elements;
    float width = 0;
    float height = 0;
};

}  // namespace qm

// FilteredLayer: the kept picture of a subtree drawn through a colour filter (a disabled button), on
// whole device pixels, so that a repaint copies it rather than drawing and filtering the subtree
// again. It holds until the subtree, the filter, the scale or the pixel phase changes.
#pragma once

#include <memory>

#include "ui/gfx/color_matrix.h"
#include "ui/gfx/image.h"
#include "ui/gfx/irect.h"
#include "ui/gfx/point.h"
#include "ui/gfx/surface.h"

namespace qm {

struct FilteredLayer {
    std::unique_ptr<gfx::Surface> surface;
    std::shared_ptr<const gfx::Image> image;
    // The image's pixels that are not fully transparent.
    gfx::IRect ink;
    // What the picture was made for: the device rectangle relative to the whole-pixel part of the
    // component's device origin, the fractional part of that origin, the scale and the filter.
    gfx::IRect bounds;
    gfx::Point fraction;
    float scale = 0;
    gfx::ColorMatrix filter;
    // Set by any change painted inside the subtree.
    bool dirty = true;
};

}  // namespace qm

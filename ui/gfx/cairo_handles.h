// Owning handles for Cairo objects, for the drawing layer's own sources only.
#pragma once

#include <cairo.h>

#include <memory>

namespace qm::gfx {

class Image;

struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextRelease {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternRelease {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};

using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using ContextHandle = std::unique_ptr<cairo_t, ContextRelease>;
using PatternHandle = std::unique_ptr<cairo_pattern_t, PatternRelease>;

// A Cairo surface reading the image's pixels in place; Cairo only reads from it as a source.
SurfaceHandle wrapImage(const Image& image);

}  // namespace qm::gfx

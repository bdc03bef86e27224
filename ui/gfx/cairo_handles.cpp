/*
 * Lends an image's pixels to Cairo by pointer, so they must outlive the surface; rows are taken as
 * tightly packed, width * 4 bytes apart.
 */
#include "ui/gfx/cairo_handles.h"

#include "ui/gfx/image.h"

namespace qm::gfx {

SurfaceHandle wrapImage(const Image& image) {
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixels()));
    return SurfaceHandle(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, image.width(),
                                                             image.height(), image.width() * 4));
}

}  // namespace qm::gfx

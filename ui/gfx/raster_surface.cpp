#include "ui/gfx/raster_surface.h"

#include "ui/gfx/cairo_canvas.h"

namespace qm::gfx {

std::unique_ptr<RasterSurface> RasterSurface::make(ISize size) {
    if (size.width < 1 || size.height < 1 || size.width > Image::kMaxSide || size.height > Image::kMaxSide) {
        return nullptr;
    }
    return std::unique_ptr<RasterSurface>(new RasterSurface(size));
}

RasterSurface::RasterSurface(ISize size)
    : size_(size),
      pixels_(std::make_unique<std::uint32_t[]>(std::size_t(size.width) * std::size_t(size.height))) {
    canvas_ = std::make_unique<CairoCanvas>(pixels_.get(), size_, rowBytes());
}

RasterSurface::~RasterSurface() = default;

Canvas& RasterSurface::canvas() {
    return *canvas_;
}

const std::uint32_t* RasterSurface::pixels() {
    canvas_->flush();
    return pixels_.get();
}

std::shared_ptr<const Image> RasterSurface::makeImageSnapshot() {
    return Image::makeFromPixels(size_.width, size_.height, pixels(), rowBytes());
}

}  // namespace qm::gfx

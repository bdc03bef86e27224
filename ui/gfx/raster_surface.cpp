/*
 * Allocates or wraps a block of 32-bit pixels and puts a Cairo canvas over it. The two factories
 * check their arguments and return null on bad ones, since the constructors check nothing. Drawing
 * goes through canvas(); reading goes through pixels(), which flushes first, and snapshots take
 * the same way.
 */
#include "ui/gfx/raster_surface.h"

#include <cstdlib>
#include <new>

#include "ui/gfx/cairo_canvas.h"

namespace qm::gfx {

std::unique_ptr<RasterSurface> RasterSurface::make(ISize size) {
    if (size.width < 1 || size.height < 1 || size.width > Image::kMaxSide || size.height > Image::kMaxSide) {
        return nullptr;
    }
    return std::unique_ptr<RasterSurface>(new RasterSurface(size));
}

std::unique_ptr<RasterSurface> RasterSurface::wrap(std::uint32_t* pixels, ISize size, std::size_t rowBytes) {
    // For a width of 100, row lengths of 400 and 404 are accepted but 402 is not: pixelAt divides
    // the row length by 4 to step between rows.
    if (pixels == nullptr || size.width < 1 || size.height < 1 || size.width > Image::kMaxSide ||
        size.height > Image::kMaxSide || rowBytes % 4 != 0 || rowBytes < std::size_t(size.width) * 4) {
        return nullptr;
    }
    return std::unique_ptr<RasterSurface>(new RasterSurface(pixels, size, rowBytes));
}

namespace {

// calloc rather than a value-initialised array: a window-sized buffer comes straight from the system
// already zeroed, so making one costs no clearing pass over every pixel.
std::uint32_t* transparentPixels(ISize size) {
    void* pixels = std::calloc(std::size_t(size.width) * std::size_t(size.height), sizeof(std::uint32_t));
    if (pixels == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<std::uint32_t*>(pixels);
}

}  // namespace

// Pairs with the calloc above; the default deleter would use delete[].
void RasterSurface::FreePixels::operator()(std::uint32_t* pixels) const noexcept {
    std::free(pixels);
}

RasterSurface::RasterSurface(ISize size)
    : size_(size), rowBytes_(std::size_t(size.width) * 4), pixels_(transparentPixels(size)) {
    canvas_ = std::make_unique<CairoCanvas>(pixels_.get(), size_, rowBytes());
}

RasterSurface::RasterSurface(std::uint32_t* external, ISize size, std::size_t rowBytes)
    : size_(size), rowBytes_(rowBytes), external_(external) {
    canvas_ = std::make_unique<CairoCanvas>(external_, size_, rowBytes_);
}

// Defined here, where CairoCanvas is complete, as unique_ptr needs that to delete it. canvas_ is
// declared last and so is destroyed first, before the pixels it draws into.
RasterSurface::~RasterSurface() = default;

Canvas& RasterSurface::canvas() {
    return *canvas_;
}

const std::uint32_t* RasterSurface::pixels() {
    canvas_->flush();
    return pixels_ ? pixels_.get() : external_;
}

std::shared_ptr<const Image> RasterSurface::makeImageSnapshot() {
    return Image::makeFromPixels(size_.width, size_.height, pixels(), rowBytes());
}

}  // namespace qm::gfx

// An immutable raster picture: premultiplied ARGB32 pixels in native byte order, rows packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "ui/gfx/color.h"
#include "ui/gfx/irect.h"
#include "ui/gfx/isize.h"

namespace qm::gfx {

class Image {
  public:
    // Pictures larger than this on either side are refused: drawing could not address them.
    static constexpr std::int32_t kMaxSide = 32767;

    // Copies width x height premultiplied pixels whose rows are rowBytes apart. Null for a size
    // outside 1..kMaxSide.
    static std::shared_ptr<const Image> makeFromPixels(std::int32_t width, std::int32_t height,
                                                       const std::uint32_t* pixels, std::size_t rowBytes);
    // Decodes PNG data; null when it is not a PNG, is damaged, or declares a size outside 1..kMaxSide.
    static std::shared_ptr<const Image> decodePng(std::span<const std::byte> data);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    ISize size() const { return {width_, height_}; }
    const std::uint32_t* pixels() const { return pixels_.get(); }
    std::uint32_t pixelAt(std::int32_t x, std::int32_t y) const {
        return pixels_[std::size_t(y) * width_ + x];
    }
    // The unpremultiplied colour at a pixel.
    Color colorAt(std::int32_t x, std::int32_t y) const { return unpremultiply(pixelAt(x, y)); }

    // The smallest rectangle holding every pixel that is not fully transparent; empty when none is.
    IRect inkBounds() const;

    // Writes the picture as PNG; false when the file cannot be written.
    bool writePng(const char* path) const;

  private:
    Image(std::int32_t width, std::int32_t height, std::unique_ptr<std::uint32_t[]> pixels)
        : width_(width), height_(height), pixels_(std::move(pixels)) {}

    std::int32_t width_;
    std::int32_t height_;
    std::unique_ptr<std::uint32_t[]> pixels_;
};

}  // namespace qm::gfx

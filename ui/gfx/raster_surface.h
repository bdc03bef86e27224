// A surface of premultiplied ARGB32 pixels in memory, drawn by a Cairo canvas: window back
// buffers and cached layers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui/gfx/surface.h"

namespace qm::gfx {

class CairoCanvas;

class RasterSurface : public Surface {
  public:
    // Transparent pixels; null when a side is outside 1..32767.
    static std::unique_ptr<RasterSurface> make(ISize size);
    ~RasterSurface() override;

    ISize size() const override { return size_; }
    Canvas& canvas() override;
    std::shared_ptr<const Image> makeImageSnapshot() override;

    // The pixels as they are after every call made so far; rows are rowBytes() apart.
    const std::uint32_t* pixels();
    std::size_t rowBytes() const { return std::size_t(size_.width) * 4; }
    std::uint32_t pixelAt(std::int32_t x, std::int32_t y) {
        return pixels()[std::size_t(y) * size_.width + x];
    }

  private:
    explicit RasterSurface(ISize size);

    struct FreePixels {
        void operator()(std::uint32_t* pixels) const noexcept;
    };

    ISize size_;
    std::unique_ptr<std::uint32_t[], FreePixels> pixels_;
    std::unique_ptr<CairoCanvas> canvas_;
};

}  // namespace qm::gfx

// A surface of premultiplied ARGB32 pixels in memory, drawn by a Cairo canvas: window back
// buffers and cached layers, or a window's own pixels when they share that layout.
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
    // Draws into pixels the caller owns and keeps alive, rows rowBytes apart (a multiple of 4, at
    // least 4 * width); they are not cleared. Null when a side is outside 1..32767 or the rows are.
    static std::unique_ptr<RasterSurface> wrap(std::uint32_t* pixels, ISize size, std::size_t rowBytes);
    ~RasterSurface() override;

    ISize size() const override { return size_; }
    Canvas& canvas() override;
    std::shared_ptr<const Image> makeImageSnapshot() override;

    // The pixels as they are after every call made so far; rows are rowBytes() apart.
    const std::uint32_t* pixels();
    std::size_t rowBytes() const { return rowBytes_; }
    std::uint32_t pixelAt(std::int32_t x, std::int32_t y) {
        return pixels()[std::size_t(y) * (rowBytes_ / 4) + x];
    }
    // The caller's pixels this surface draws into (see wrap); null when it owns its own.
    const void* wrapped() const { return external_; }

  private:
    explicit RasterSurface(ISize size);
    RasterSurface(std::uint32_t* external, ISize size, std::size_t rowBytes);

    struct FreePixels {
        void operator()(std::uint32_t* pixels) const noexcept;
    };

    ISize size_;
    std::size_t rowBytes_;
    std::unique_ptr<std::uint32_t[], FreePixels> pixels_;
    std::uint32_t* external_ = nullptr;
    std::unique_ptr<CairoCanvas> canvas_;
};

}  // namespace qm::gfx

// A canvas drawing with Cairo into caller-owned premultiplied ARGB32 pixels, with Skia's meaning
// where Cairo's differs: hairlines, layers with colour filters, clips in device pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui/gfx/canvas.h"

namespace qm::gfx {

class CairoCanvas : public Canvas {
  public:
    // pixels must outlive the canvas; rowBytes is a multiple of 4 and at least 4 x width.
    CairoCanvas(std::uint32_t* pixels, ISize size, std::size_t rowBytes);
    ~CairoCanvas() override;

    // Writes pending drawing to the pixels.
    void flush();
    // False once Cairo has entered an error state; every later call would then draw nothing.
    bool isHealthy() const;

  protected:
    void onSave() override;
    void onSaveLayer(const Rect* bounds, const Paint* paint) override;
    void onRestore() override;
    void onClipRect(const Rect& r, bool antiAlias) override;
    void onClipRegion(const Region& deviceRegion) override;
    void onDrawColor(Color c, BlendMode mode) override;
    void onDrawRect(const Rect& r, const Paint& paint) override;
    void onDrawRRect(const RRect& rr, const Paint& paint) override;
    void onDrawPath(const Path& path, const Paint& paint) override;
    void onDrawCircle(Point center, float radius, const Paint& paint) override;
    void onDrawLine(Point a, Point b, const Paint& paint) override;
    void onDrawImageRect(const Image& image, const Rect& src, const Rect& dst, SamplingOptions sampling,
                         const Paint* paint) override;
    void onDrawImageNine(const Image& image, const IRect& center, const Rect& dst, FilterMode filter,
                         const Paint* paint) override;
    void onDrawGlyphs(std::u32string_view text, std::span<const GlyphId> glyphs,
                      std::span<const Point> positions, const Font& font, const Paint& paint) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::gfx

// The drawing interface of the toolkit: a stack of saved states (matrix, clip, layers) and the
// draw calls. Calls that could not draw anything sensible (non-finite numbers, a flattening
// matrix) are dropped here, before a backend sees them.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "ui/gfx/blend_mode.h"
#include "ui/gfx/color.h"
#include "ui/gfx/font.h"
#include "ui/gfx/image.h"
#include "ui/gfx/irect.h"
#include "ui/gfx/isize.h"
#include "ui/gfx/matrix.h"
#include "ui/gfx/paint.h"
#include "ui/gfx/path.h"
#include "ui/gfx/region.h"
#include "ui/gfx/rrect.h"
#include "ui/gfx/sampling.h"

namespace qm::gfx {

class Surface;

class Canvas {
  public:
    Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    virtual ~Canvas();

    // Each returns the save count before the call; the count starts at 1.
    int save();
    // Draws that follow go to a transparent layer, composited at the matching restore through the
    // paint's alpha, blend mode and colour filter. bounds (local) limits the layer; null for none.
    int saveLayer(const Rect* bounds, const Paint* paint);
    // Restoring more often than saved does nothing.
    void restore();
    void restoreToCount(int count);
    int saveCount() const { return int(levels_.size()); }

    void translate(float dx, float dy);
    void scale(float sx, float sy);
    // Degrees, positive turning x toward y.
    void rotate(float degrees);
    void concat(const Matrix& m);
    void setMatrix(const Matrix& m);
    void resetMatrix() { setMatrix(Matrix()); }
    const Matrix& totalMatrix() const { return levels_.back().matrix; }

    // Both clips intersect with the current clip. clipRegion takes device pixels, whatever the matrix.
    void clipRect(const Rect& r, bool antiAlias = false);
    void clipRegion(const Region& deviceRegion);

    // Fills the whole clip.
    void drawColor(Color c, BlendMode mode = BlendMode::SrcOver);
    void clear(Color c) { drawColor(c, BlendMode::Src); }
    void drawRect(const Rect& r, const Paint& paint);
    void drawRRect(const RRect& rr, const Paint& paint);
    void drawPath(const Path& path, const Paint& paint);
    void drawCircle(Point center, float radius, const Paint& paint);
    // Always stroked, whatever the paint's style.
    void drawLine(Point a, Point b, const Paint& paint);
    void drawImage(const Image& image, float x, float y, SamplingOptions sampling = {},
                   const Paint* paint = nullptr);
    // The src part of the image (in image pixels) stretched over dst; sampling stays inside src.
    void drawImageRect(const Image& image, const Rect& src, const Rect& dst, SamplingOptions sampling = {},
                       const Paint* paint = nullptr);
    void drawImageRect(const Image& image, const Rect& dst, SamplingOptions sampling = {},
                       const Paint* paint = nullptr);
    // Nine-patch: the corners outside center keep their pixel size (shrunk in proportion only when
    // dst is smaller than they are), the edges stretch along one axis and the centre along both.
    void drawImageNine(const Image& image, const IRect& center, const Rect& dst, FilterMode filter,
                       const Paint* paint = nullptr);

    // Each character as the glyph of the font's character map, the glyphs placed one after another
    // by their advances from (x, y) on the base line: no shaping, no kerning. Glyphs of fallback
    // faces are drawn in runs with the fallback face as the font's typeface.
    void drawSimpleText(std::u32string_view text, float x, float y, const Font& font, const Paint& paint);

    // A raster surface of the given pixel size for a cached layer, or null when the size is
    // outside 1..32767 on either side.
    virtual std::unique_ptr<Surface> makeSurface(ISize size);

  protected:
    virtual void onSave() = 0;
    virtual void onSaveLayer(const Rect* bounds, const Paint* paint) = 0;
    virtual void onRestore() = 0;
    virtual void onClipRect(const Rect& r, bool antiAlias) = 0;
    virtual void onClipRegion(const Region& deviceRegion) = 0;
    virtual void onDrawColor(Color c, BlendMode mode) = 0;
    virtual void onDrawRect(const Rect& r, const Paint& paint) = 0;
    virtual void onDrawRRect(const RRect& rr, const Paint& paint) = 0;
    virtual void onDrawPath(const Path& path, const Paint& paint) = 0;
    virtual void onDrawCircle(Point center, float radius, const Paint& paint) = 0;
    virtual void onDrawLine(Point a, Point b, const Paint& paint) = 0;
    virtual void onDrawImageRect(const Image& image, const Rect& src, const Rect& dst,
                                 SamplingOptions sampling, const Paint* paint) = 0;
    virtual void onDrawImageNine(const Image& image, const IRect& center, const Rect& dst, FilterMode filter,
                                 const Paint* paint) = 0;
    // positions holds each glyph's origin; text is what the glyphs came from.
    virtual void onDrawGlyphs(std::u32string_view text, std::span<const GlyphId> glyphs,
                              std::span<const Point> positions, const Font& font, const Paint& paint) = 0;

    // Whether the state being restored is a layer.
    bool topIsLayer() const { return levels_.back().layer; }

  private:
    struct Level {
        Matrix matrix;
        bool layer = false;
    };

    bool canDraw() const { return drawable_; }
    void updateMatrix(const Matrix& m);

    std::vector<Level> levels_;
    bool drawable_ = true;
};

}  // namespace qm::gfx

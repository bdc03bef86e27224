// A canvas that keeps a list of the calls that reached it, each with the total matrix at the time,
// for tests of drawing code. Calls the base canvas drops are not listed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/gfx/canvas.h"

namespace qm::gfx {

struct DrawCall {
    enum class Op : std::uint8_t {
        Save,
        SaveLayer,
        Restore,
        ClipRect,
        ClipRegion,
        DrawColor,
        DrawRect,
        DrawRRect,
        DrawPath,
        DrawCircle,
        DrawLine,
        DrawImageRect,
        DrawImageNine,
        DrawGlyphs,
    };

    Op op = Op::Save;
    Matrix matrix;
    std::optional<Paint> paint;
    // Clip, layer bounds (empty when none), rectangle, image destination.
    Rect rect;
    // Image source rectangle.
    Rect src;
    RRect rrect;
    Path path;
    // Circle centre and radius; line ends.
    Point a;
    Point b;
    float radius = 0;
    Color color = 0;
    BlendMode blendMode = BlendMode::SrcOver;
    bool antiAlias = false;
    Region region;
    IRect center;
    FilterMode filter = FilterMode::Nearest;
    const Image* image = nullptr;
    // Text: the characters, their glyphs and origins, and the font.
    std::u32string text;
    std::vector<GlyphId> glyphs;
    std::vector<Point> positions;
    std::optional<Font> font;
};

class RecordingCanvas : public Canvas {
  public:
    const std::vector<DrawCall>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // Only the draw calls, without saves, restores and clips.
    std::vector<DrawCall> drawCalls() const;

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
    DrawCall& add(DrawCall::Op op, const Paint* paint = nullptr);

    std::vector<DrawCall> calls_;
};

}  // namespace qm::gfx

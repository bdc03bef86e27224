/*
 * Appends a DrawCall to calls_ for each hook that the base canvas invokes, and draws nothing. The
 * hooks share add(), which fills in the op, the matrix and the optional paint; each then sets the
 * fields its kind of call uses, and the rest keep their defaults. Saves, clips and draws share one
 * list, so their order is kept.
 */
#include "ui/gfx/recording_canvas.h"

namespace qm::gfx {

std::vector<DrawCall> RecordingCanvas::drawCalls() const {
    std::vector<DrawCall> out;
    for (const auto& c : calls_) {
        // Relies on the order of the enum: DrawColor and the ops after it draw, those before it
        // change state. A new op has to go on the right side of DrawColor.
        if (c.op >= DrawCall::Op::DrawColor) {
            out.push_back(c);
        }
    }
    return out;
}

DrawCall& RecordingCanvas::add(DrawCall::Op op, const Paint* paint) {
    // The reference points into calls_ and lasts only until the next add() or clearCalls(), so
    // callers fill it in at once.
    DrawCall& c = calls_.emplace_back();
    c.op = op;
    c.matrix = totalMatrix();
    // A null paint leaves c.paint without a value, which tells it apart from a default Paint.
    if (paint) {
        c.paint = *paint;
    }
    return c;
}

void RecordingCanvas::onSave() {
    add(DrawCall::Op::Save);
}

void RecordingCanvas::onSaveLayer(const Rect* bounds, const Paint* paint) {
    DrawCall& c = add(DrawCall::Op::SaveLayer, paint);
    if (bounds) {
        c.rect = *bounds;
    }
}

void RecordingCanvas::onRestore() {
    add(DrawCall::Op::Restore);
}

void RecordingCanvas::onClipRect(const Rect& r, bool antiAlias) {
    DrawCall& c = add(DrawCall::Op::ClipRect);
    c.rect = r;
    c.antiAlias = antiAlias;
}

void RecordingCanvas::onClipRegion(const Region& deviceRegion) {
    add(DrawCall::Op::ClipRegion).region = deviceRegion;
}

void RecordingCanvas::onDrawColor(Color color, BlendMode mode) {
    DrawCall& c = add(DrawCall::Op::DrawColor);
    c.color = color;
    c.blendMode = mode;
}

void RecordingCanvas::onDrawRect(const Rect& r, const Paint& paint) {
    add(DrawCall::Op::DrawRect, &paint).rect = r;
}

void RecordingCanvas::onDrawRRect(const RRect& rr, const Paint& paint) {
    add(DrawCall::Op::DrawRRect, &paint).rrect = rr;
}

void RecordingCanvas::onDrawPath(const Path& path, const Paint& paint) {
    add(DrawCall::Op::DrawPath, &paint).path = path;
}

void RecordingCanvas::onDrawCircle(Point center, float radius, const Paint& paint) {
    DrawCall& c = add(DrawCall::Op::DrawCircle, &paint);
    c.a = center;
    c.radius = radius;
}

void RecordingCanvas::onDrawLine(Point a, Point b, const Paint& paint) {
    DrawCall& c = add(DrawCall::Op::DrawLine, &paint);
    c.a = a;
    c.b = b;
}

void RecordingCanvas::onDrawImageRect(const Image& image, const Rect& src, const Rect& dst,
                                      SamplingOptions sampling, const Paint* paint) {
    DrawCall& c = add(DrawCall::Op::DrawImageRect, paint);
    // Only the address is kept, so the image has to outlive any use of the recorded pointer.
    c.image = &image;
    c.src = src;
    c.rect = dst;
    c.filter = sampling.filter;
}

void RecordingCanvas::onDrawImageNine(const Image& image, const IRect& center, const Rect& dst,
                                      FilterMode filter, const Paint* paint) {
    DrawCall& c = add(DrawCall::Op::DrawImageNine, paint);
    c.image = &image;
    c.center = center;
    c.rect = dst;
    c.filter = filter;
}

void RecordingCanvas::onDrawGlyphs(std::u32string_view text, std::span<const GlyphId> glyphs,
                                   std::span<const Point> positions, const Font& font, const Paint& paint) {
    DrawCall& c = add(DrawCall::Op::DrawGlyphs, &paint);
    // The arguments are views of the caller's memory, so the record keeps copies of their
    // elements.
    c.text = text;
    c.glyphs.assign(glyphs.begin(), glyphs.end());
    c.positions.assign(positions.begin(), positions.end());
    c.font = font;
}

}  // namespace qm::gfx

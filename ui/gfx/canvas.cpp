/*
 * Screens drawing calls and keeps the stack of matrices, passing what is left to the backend
 * through the virtual on... methods. The bottom level is pushed at construction and restore()
 * refuses to pop it, so totalMatrix() can read the top level at any time. drawable_ caches whether
 * the top matrix is invertible: updateMatrix() and restore() refresh it, while a save copies the
 * matrix and so leaves it valid. The hooks are not told of matrix changes, so a backend has to
 * read totalMatrix() when it draws.
 */
#include "ui/gfx/canvas.h"

#include <cmath>

#include "ui/gfx/raster_surface.h"

namespace qm::gfx {

namespace {

bool finite(float v) {
    return std::isfinite(v);
}
bool finite(Point p) {
    return finite(p.x) && finite(p.y);
}

// The stroke width is checked whatever the paint's style, so a NaN width drops a filled shape too.
bool usable(const Paint& p) {
    return finite(p.strokeWidth());
}

}  // namespace

Canvas::Canvas() {
    levels_.push_back({});
}

Canvas::~Canvas() = default;

int Canvas::save() {
    const int count = saveCount();
    // The braces copy the matrix into a new Level before the vector grows; totalMatrix() refers
    // into that same vector, whose storage may move.
    levels_.push_back({totalMatrix(), false});
    onSave();
    return count;
}

int Canvas::saveLayer(const Rect* bounds, const Paint* paint) {
    const int count = saveCount();
    // Bounds that are not finite count as no bounds. The layer is still pushed, which keeps the
    // caller's restore matched.
    const Rect* usableBounds = bounds && bounds->isFinite() ? bounds : nullptr;
    levels_.push_back({totalMatrix(), true});
    onSaveLayer(usableBounds, paint);
    return count;
}

void Canvas::restore() {
    if (levels_.size() <= 1) {
        return;
    }
    // The hook runs before the pop, so topIsLayer() and totalMatrix() still describe the level
    // being left.
    onRestore();
    levels_.pop_back();
    // The outer matrix may be invertible where the inner one was not: after save() and scale(0,
    // 1), drawing resumes here.
    drawable_ = totalMatrix().isInvertible();
}

void Canvas::restoreToCount(int count) {
    // The floor of 1 also ends the loop: restore() does nothing at count 1, so a target of 0 would
    // never be reached.
    while (saveCount() > std::max(count, 1)) {
        restore();
    }
}

void Canvas::updateMatrix(const Matrix& m) {
    // Finite factors can still overflow when multiplied together; the previous matrix then stays
    // in force.
    if (!m.isFinite()) {
        return;
    }
    levels_.back().matrix = m;
    // A flattening matrix is kept, so that restoring or setting another one works as expected, but
    // nothing is drawn through it.
    drawable_ = m.isInvertible();
}

void Canvas::translate(float dx, float dy) {
    if (finite(dx) && finite(dy)) {
        updateMatrix(Matrix(totalMatrix()).preTranslate(dx, dy));
    }
}

void Canvas::scale(float sx, float sy) {
    if (finite(sx) && finite(sy)) {
        updateMatrix(Matrix(totalMatrix()).preScale(sx, sy));
    }
}

void Canvas::rotate(float degrees) {
    if (finite(degrees)) {
        updateMatrix(Matrix(totalMatrix()).preRotate(degrees));
    }
}

void Canvas::concat(const Matrix& m) {
    if (m.isFinite()) {
        updateMatrix(totalMatrix() * m);
    }
}

void Canvas::setMatrix(const Matrix& m) {
    updateMatrix(m);
}

void Canvas::clipRect(const Rect& r, bool antiAlias) {
    if (!r.isFinite()) {
        return;
    }
    // The clip has to shrink even though nothing draws now, because it outlasts the matrix: a
    // later setMatrix() on the same level can make drawing possible again.
    if (!canDraw()) {
        // Nothing of the rectangle is left on the device.
        onClipRegion(Region());
        return;
    }
    onClipRect(r.makeSorted(), antiAlias);
}

void Canvas::clipRegion(const Region& deviceRegion) {
    onClipRegion(deviceRegion);
}

void Canvas::drawColor(Color c, BlendMode mode) {
    // No matrix check here: the fill covers the clip, whatever the matrix is.
    onDrawColor(c, mode);
}

void Canvas::drawRect(const Rect& r, const Paint& paint) {
    if (canDraw() && r.isFinite() && usable(paint)) {
        onDrawRect(r.makeSorted(), paint);
    }
}

void Canvas::drawRRect(const RRect& rr, const Paint& paint) {
    if (canDraw() && !rr.isEmpty() && usable(paint)) {
        onDrawRRect(rr, paint);
    }
}

void Canvas::drawPath(const Path& path, const Paint& paint) {
    if (canDraw() && !path.isEmpty() && path.isFinite() && usable(paint)) {
        onDrawPath(path, paint);
    }
}

void Canvas::drawCircle(Point center, float radius, const Paint& paint) {
    if (canDraw() && finite(center) && finite(radius) && radius > 0 && usable(paint)) {
        onDrawCircle(center, radius, paint);
    }
}

void Canvas::drawLine(Point a, Point b, const Paint& paint) {
    if (canDraw() && finite(a) && finite(b) && usable(paint)) {
        onDrawLine(a, b, paint);
    }
}

void Canvas::drawImage(const Image& image, float x, float y, SamplingOptions sampling, const Paint* paint) {
    drawImageRect(image, Rect::makeWH(float(image.width()), float(image.height())),
                  Rect::makeXYWH(x, y, float(image.width()), float(image.height())), sampling, paint);
}

void Canvas::drawImageRect(const Image& image, const Rect& dst, SamplingOptions sampling,
                           const Paint* paint) {
    drawImageRect(image, Rect::makeWH(float(image.width()), float(image.height())), dst, sampling, paint);
}

void Canvas::drawImageRect(const Image& image, const Rect& src, const Rect& dst, SamplingOptions sampling,
                           const Paint* paint) {
    if (!canDraw() || !src.isFinite() || !dst.isFinite() || (paint && !usable(*paint))) {
        return;
    }
    // Swapped edges are put in order, so they do not mirror the picture.
    Rect s = src.makeSorted();
    Rect d = dst.makeSorted();
    Rect inside = s;
    if (d.isEmpty() || !inside.intersect(Rect::makeWH(float(image.width()), float(image.height())))) {
        return;
    }
    if (inside != s) {
        // Keep the picture where it was: the part of dst that showed the clipped-off pixels goes too.
        const float kx = d.width() / s.width();
        const float ky = d.height() / s.height();
        // With a 100 pixel wide image, src from -50 to 150 and dst from 0 to 400, kx is 2 and 50
        // source pixels are missing on each side, so dst shrinks to 100..300.
        d = Rect::makeLTRB(d.left + (inside.left - s.left) * kx, d.top + (inside.top - s.top) * ky,
                           d.right - (s.right - inside.right) * kx,
                           d.bottom - (s.bottom - inside.bottom) * ky);
        s = inside;
    }
    onDrawImageRect(image, s, d, sampling, paint);
}

void Canvas::drawImageNine(const Image& image, const IRect& center, const Rect& dst, FilterMode filter,
                           const Paint* paint) {
    if (canDraw() && dst.isFinite() && !dst.makeSorted().isEmpty() && (!paint || usable(*paint))) {
        onDrawImageNine(image, center, dst.makeSorted(), filter, paint);
    }
}

void Canvas::drawSimpleText(std::u32string_view text, float x, float y, const Font& font,
                            const Paint& paint) {
    if (!canDraw() || text.empty() || !finite(x) || !finite(y) || font.size() <= 0 || !usable(paint)) {
        return;
    }
    std::vector<GlyphId> glyphs = font.textToGlyphs(text);
    std::vector<float> advances(glyphs.size());
    // Advances are measured while the glyph numbers still carry their face bits, which the loop
    // below strips.
    font.getWidthsBounds(glyphs, advances, {});
    std::vector<Point> positions(glyphs.size());
    // Positions are fixed for the whole text before it is cut into runs, so a run that is not
    // drawn leaves later glyphs in place.
    float pen = x;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        positions[i] = {pen, y};
        pen += advances[i];
    }
    // One draw per run of glyphs from one face, in that face's own glyphs; invisible ones are left out.
    const auto faceNumber = [](GlyphId glyph) {
        // The invisible marker is tested before the shift, so that it forms runs of its own
        // instead of passing for a face number.
        return glyph == Font::kInvisibleGlyph ? Font::kInvisibleGlyph : glyph >> Font::kFaceShift;
    };
    std::size_t i = 0;
    while (i < glyphs.size()) {
        const GlyphId number = faceNumber(glyphs[i]);
        std::size_t end = i + 1;
        // Face numbers 0, 0, 2, 2, 0 give the runs 0..2, 2..4 and 4..5, ends excluded. Text,
        // glyphs and positions are cut with the same indices, so they must correspond one to one.
        while (end < glyphs.size() && faceNumber(glyphs[end]) == number) {
            ++end;
        }
        const std::size_t n = end - i;
        if (number == 0) {
            onDrawGlyphs(text.substr(i, n), std::span<const GlyphId>(glyphs).subspan(i, n),
                         std::span<const Point>(positions).subspan(i, n), font, paint);
        } else if (number != Font::kInvisibleGlyph) {
            Font fallback = font;
            // The face must be looked up before the loop below clears the bits that name it.
            // Clearing them in place is harmless to the grouping, which goes on from end.
            fallback.setTypeface(font.faceOf(glyphs[i]));
            for (std::size_t k = i; k < end; ++k) {
                glyphs[k] &= (GlyphId(1) << Font::kFaceShift) - 1;
            }
            if (fallback.typeface()) {
                onDrawGlyphs(text.substr(i, n), std::span<const GlyphId>(glyphs).subspan(i, n),
                             std::span<const Point>(positions).subspan(i, n), fallback, paint);
            }
        }
        i = end;
    }
}

std::unique_ptr<Surface> Canvas::makeSurface(ISize size) {
    return RasterSurface::make(size);
}

}  // namespace qm::gfx

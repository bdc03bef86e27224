#include "ui/gfx/cairo_canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "ui/gfx/cairo_handles.h"
#include "ui/gfx/device_path.h"
#include "ui/gfx/freetype_typeface.h"

namespace qm::gfx {

namespace {

// Skia's default miter limit; Cairo's is 10.
constexpr double kMiterLimit = 4;
// More dashes than this along one outline are drawn as a plain stroke, as Skia does.
constexpr double kMaxDashCount = 1000000;

cairo_matrix_t toCairo(const Matrix& m) {
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.scaleX(), m.skewY(), m.skewX(), m.scaleY(), m.transX(), m.transY());
    return cm;
}

cairo_operator_t toCairo(BlendMode mode) {
    return mode == BlendMode::Src ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER;
}

void setSourceColor(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, redOf(c) / 255.0, greenOf(c) / 255.0, blueOf(c) / 255.0, alphaOf(c) / 255.0);
}

Color paintColor(const Paint& paint) {
    return paint.colorFilter() ? paint.colorFilter()->apply(paint.color()) : paint.color();
}

void appendPath(cairo_t* cr, const Path& path) {
    const auto& pts = path.points();
    std::size_t i = 0;
    Point current;
    for (Path::Verb v : path.verbs()) {
        switch (v) {
            case Path::Verb::Move:
                current = pts[i++];
                cairo_move_to(cr, current.x, current.y);
                break;
            case Path::Verb::Line:
                current = pts[i++];
                cairo_line_to(cr, current.x, current.y);
                break;
            case Path::Verb::Quad: {
                // The cubic with the same curve: controls two thirds of the way to the quad's control.
                const Point q = pts[i], end = pts[i + 1];
                i += 2;
                const Point c1 = current + (q - current) * (2.0f / 3);
                const Point c2 = end + (q - end) * (2.0f / 3);
                cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
                current = end;
                break;
            }
            case Path::Verb::Cubic:
                cairo_curve_to(cr, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x,
                               pts[i + 2].y);
                current = pts[i + 2];
                i += 3;
                break;
            case Path::Verb::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

double flatPathLength(cairo_t* cr) {
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    double length = 0;
    double x = 0, y = 0;
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t* d = &flat->data[i];
        if (d->header.type == CAIRO_PATH_MOVE_TO) {
            x = d[1].point.x;
            y = d[1].point.y;
        } else if (d->header.type == CAIRO_PATH_LINE_TO) {
            length += std::hypot(d[1].point.x - x, d[1].point.y - y);
            x = d[1].point.x;
            y = d[1].point.y;
        }
    }
    cairo_path_destroy(flat);
    return length;
}

// lroundf for a finite v >= 0: exact, as v + 0.5 is exact in double.
std::uint32_t roundHalfUp(float v) {
    return std::uint32_t(double(v) + 0.5);
}

// One pixel unpremultiplied, mapped, clamped and premultiplied again.
std::uint32_t filterPixel(std::uint32_t p, const ColorMatrix& m) {
    const float a = float(p >> 24);
    float in[4] = {0, 0, 0, a / 255.0f};
    if (a > 0) {
        in[0] = float((p >> 16) & 0xFF) / a;
        in[1] = float((p >> 8) & 0xFF) / a;
        in[2] = float(p & 0xFF) / a;
    }
    float out[4];
    for (int r = 0; r < 4; ++r) {
        float v = m.at(r, 4);
        for (int c = 0; c < 4; ++c) {
            v += m.at(r, c) * in[c];
        }
        out[r] = v > 0 ? std::min(v, 1.0f) : 0.0f;
    }
    const float outA = out[3] * 255.0f;
    return roundHalfUp(outA) << 24 | roundHalfUp(out[0] * outA) << 16 | roundHalfUp(out[1] * outA) << 8 |
           roundHalfUp(out[2] * outA);
}

// Unpremultiplies, maps, clamps and premultiplies every pixel of an ARGB32 image surface. A layer holds
// few distinct pixels (the edges of one text in one colour), so results are kept by pixel value.
void filterPixels(cairo_surface_t* image, const ColorMatrix& m) {
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    if (data == nullptr) {
        return;
    }
    constexpr std::size_t kSlots = 1024;
    struct Slot {
        std::uint32_t in = 0;
        std::uint32_t out = 0;
        bool known = false;
    };
    std::vector<Slot> slots(kSlots);
    // Runs of one pixel skip the lookup; transparent pixels that stay transparent (the space around
    // the text) are not even written.
    const bool keepsClear = filterPixel(0, m) == 0;
    std::uint32_t lastIn = 0;
    std::uint32_t lastOut = filterPixel(0, m);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            if (p == 0 && keepsClear) {
                continue;
            }
            if (p != lastIn) {
                Slot& slot = slots[(p * 2654435761u) >> 22];
                if (!slot.known || slot.in != p) {
                    slot = {p, filterPixel(p, m), true};
                }
                lastIn = p;
                lastOut = slot.out;
            }
            row[x] = lastOut;
        }
    }
    cairo_surface_mark_dirty(image);
}

}  // namespace

struct CairoCanvas::Impl {
    // A save or clip not yet given to Cairo. Most components save and clip around a paint that draws
    // nothing; their state changes are dropped at the restore without reaching Cairo.
    struct Pending {
        enum class Kind : std::uint8_t { Save, ClipRect, ClipRegion } kind;
        Rect rect;
        Matrix matrix;
        bool antiAlias = false;
        std::vector<IRect> rects;
    };

    ISize size;
    SurfaceHandle surface;
    ContextHandle cr;
    // One entry per save level above the first: the layer's paint, or none for a plain save.
    std::vector<std::optional<Paint>> levels;
    // The plain saves of levels, in order, that are still pending: the last pendingSaves entries of
    // levels are not saved in Cairo yet.
    std::size_t pendingSaves = 0;
    std::vector<Pending> pending;

    // Gives Cairo every pending save and clip; before anything that draws or opens a layer.
    void applyPending() {
        if (pending.empty()) {
            return;
        }
        for (const Pending& p : pending) {
            switch (p.kind) {
                case Pending::Kind::Save:
                    cairo_save(cr.get());
                    break;
                case Pending::Kind::ClipRect:
                    clipRect(p.rect, p.matrix, p.antiAlias);
                    break;
                case Pending::Kind::ClipRegion:
                    clipDevice(p.rects);
                    break;
            }
        }
        pending.clear();
        pendingSaves = 0;
    }

    // Whether the pending clips leave every device pixel of touched whole, so that a draw within
    // them is the same without them: they can stay pending for a later draw they do cut.
    bool pendingClipsSpare(const IRect& touched) const {
        const auto holds = [&touched](const Rect& c) {
            return c.left <= float(touched.left) && c.top <= float(touched.top) &&
                   float(touched.right) <= c.right && float(touched.bottom) <= c.bottom;
        };
        for (const Pending& p : pending) {
            if (p.kind == Pending::Kind::ClipRect) {
                if (!p.matrix.isScaleTranslate() || !holds(p.matrix.mapRect(p.rect))) {
                    return false;
                }
            } else if (p.kind == Pending::Kind::ClipRegion) {
                if (std::none_of(p.rects.begin(), p.rects.end(), [&](const IRect& r) {
                        return r.left <= touched.left && r.top <= touched.top && touched.right <= r.right &&
                               touched.bottom <= r.bottom;
                    })) {
                    return false;
                }
            }
        }
        return true;
    }

    // Drops the pending changes back to and including the last pending save.
    void dropPendingLevel() {
        while (!pending.empty()) {
            const bool save = pending.back().kind == Pending::Kind::Save;
            pending.pop_back();
            if (save) {
                break;
            }
        }
        --pendingSaves;
    }

    void clipRect(const Rect& r, const Matrix& m, bool antiAlias) {
        cairo_t* c = cr.get();
        cairo_new_path(c);
        appendDevicePath(Path().addRect(r), m, m.mapRect(r));
        cairo_set_antialias(c, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_clip(c);
        cairo_identity_matrix(c);
    }

    // Clips to whole device pixels; the context's matrix is the identity between calls.
    void clipDevice(const std::vector<IRect>& rects) {
        cairo_t* c = cr.get();
        cairo_new_path(c);
        // Only the part on the surface matters, and it keeps the numbers within Cairo's range.
        const IRect surfaceRect = IRect::makeWH(size.width, size.height);
        for (IRect r : rects) {
            if (r.intersect(surfaceRect)) {
                cairo_rectangle(c, r.left, r.top, r.width(), r.height());
            }
        }
        cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
        cairo_clip(c);
    }

    void beginLayer(const std::optional<IRect>& deviceBounds, const Paint& paint) {
        applyPending();
        cairo_save(cr.get());
        if (deviceBounds) {
            clipDevice({*deviceBounds});
        }
        cairo_push_group(cr.get());
        levels.emplace_back(paint);
    }

    void endLayer(const Paint& paint) {
        cairo_t* c = cr.get();
        PatternHandle group(cairo_pop_group(c));
        if (paint.colorFilter() && !paint.colorFilter()->isIdentity()) {
            cairo_surface_t* target = nullptr;
            if (cairo_pattern_get_surface(group.get(), &target) == CAIRO_STATUS_SUCCESS) {
                cairo_surface_t* image = cairo_surface_map_to_image(target, nullptr);
                if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
                    cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32) {
                    filterPixels(image, *paint.colorFilter());
                }
                cairo_surface_unmap_image(target, image);
            }
        }
        cairo_set_source(c, group.get());
        cairo_set_operator(c, toCairo(paint.blendMode()));
        cairo_paint_with_alpha(c, paint.alpha() / 255.0);
        cairo_restore(c);
    }

    // Appends the path in device space and leaves the context's matrix at m. Geometry far off the
    // surface is cut to a window around it first, as Cairo's fixed point would wrap it.
    void appendDevicePath(const Path& path, const Matrix& m, const Rect& deviceBounds) {
        cairo_t* c = cr.get();
        const cairo_matrix_t cm = toCairo(m);
        if (withinSafeDeviceRange(deviceBounds)) {
            cairo_set_matrix(c, &cm);
            appendPath(c, path);
            return;
        }
        constexpr float kMargin = 65536;
        const Rect window =
            Rect::makeLTRB(-kMargin, -kMargin, float(size.width) + kMargin, float(size.height) + kMargin);
        cairo_identity_matrix(c);
        appendPath(c, clipToDeviceWindow(path, m, window));
        cairo_set_matrix(c, &cm);
    }

    // Whether anything of the device rectangle can land on the surface.
    bool touchesSurface(const Rect& deviceBounds) const {
        return deviceBounds.intersects(Rect::makeWH(float(size.width), float(size.height)));
    }

    void drawShape(const Matrix& m, const Paint& paint, bool stroke, const Path& path) {
        const bool hairline = paint.strokeWidth() == 0;
        // Strokes reach half their width beyond the outline, miters up to the miter limit times that.
        const float reach =
            stroke ? (hairline ? 1 : paint.strokeWidth() * m.maxScale() * float(kMiterLimit)) + 1 : 1;
        const Rect deviceBounds = m.mapRect(path.bounds()).makeOutset(reach, reach);
        if (!touchesSurface(deviceBounds)) {
            return;
        }
        applyPending();
        cairo_t* c = cr.get();
        cairo_save(c);
        cairo_set_operator(c, toCairo(paint.blendMode()));
        cairo_set_antialias(c, paint.isAntiAlias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        setSourceColor(c, paintColor(paint));
        cairo_new_path(c);
        appendDevicePath(path, m, deviceBounds);
        if (!stroke) {
            cairo_set_fill_rule(
                c, path.fillType() == FillType::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(c);
        } else {
            cairo_set_line_cap(c, CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(c, CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(c, kMiterLimit);
            if (const auto& dash = paint.pathEffect()) {
                const double scale = hairline ? m.maxScale() : 1.0;
                double period = 0;
                for (float v : dash->intervals()) {
                    period += v;
                }
                // The path is held in device space: compare it with the device length of a period.
                const double count =
                    flatPathLength(c) / (period * m.maxScale()) * double(dash->intervals().size());
                if (count <= kMaxDashCount) {
                    std::vector<double> scaled(dash->intervals().begin(), dash->intervals().end());
                    for (double& v : scaled) {
                        v *= scale;
                    }
                    cairo_set_dash(c, scaled.data(), int(scaled.size()), dash->phase() * scale);
                }
            }
            if (hairline) {
                // The path is already in device space; a pen of one device pixel at any scale.
                cairo_identity_matrix(c);
                cairo_set_line_width(c, 1);
            } else {
                cairo_set_line_width(c, paint.strokeWidth());
            }
            cairo_stroke(c);
        }
        cairo_restore(c);
    }

    // A part of an image at its own size on whole device pixels (a cached layer's blit): its pixels
    // go straight to the target, without the sub-surface, pattern and clip a general draw needs.
    bool drawPartOnPixels(const Matrix& m, const Image& image, const Rect& src, const Rect& dst,
                          std::uint8_t alpha, BlendMode mode) {
        const IRect area = src.roundOut();
        if (m.scaleX() != 1 || m.scaleY() != 1 || m.skewX() != 0 || m.skewY() != 0 ||
            src != Rect::makeLTRB(float(area.left), float(area.top), float(area.right), float(area.bottom)) ||
            area.left < 0 || area.top < 0 || area.right > image.width() || area.bottom > image.height() ||
            dst.width() != src.width() || dst.height() != src.height()) {
            return false;
        }
        const double x = double(m.transX()) + dst.left;
        const double y = double(m.transY()) + dst.top;
        const Rect device = Rect::makeXYWH(float(x), float(y), src.width(), src.height());
        if (x != std::floor(x) || y != std::floor(y) || !withinSafeDeviceRange(device)) {
            return false;
        }
        if (!touchesSurface(device)) {
            return true;
        }
        if (!pendingClipsSpare(IRect::makeXYWH(std::int32_t(x), std::int32_t(y), std::int32_t(area.width()),
                                               std::int32_t(area.height())))) {
            applyPending();
        }
        cairo_t* c = cr.get();
        SurfaceHandle whole = wrapImage(image);
        cairo_save(c);
        cairo_identity_matrix(c);
        cairo_set_source_surface(c, whole.get(), x - area.left, y - area.top);
        cairo_set_operator(c, toCairo(mode));
        cairo_new_path(c);
        cairo_rectangle(c, x, y, double(area.width()), double(area.height()));
        if (alpha == 255) {
            cairo_fill(c);
        } else {
            cairo_clip(c);
            cairo_paint_with_alpha(c, alpha / 255.0);
        }
        cairo_restore(c);
        return true;
    }

    // A filled rectangle (most backgrounds), without the path object and the saved state of other
    // shapes: the same outline, and what it sets is set again by every later call that uses it. The
    // context's matrix is back at the identity afterwards. False when the general path must draw it.
    bool fillRect(const Matrix& m, const Paint& paint, const Rect& r) {
        const Rect deviceBounds = m.mapRect(r).makeOutset(1, 1);
        if (!withinSafeDeviceRange(deviceBounds)) {
            return false;
        }
        if (!touchesSurface(deviceBounds)) {
            return true;
        }
        if (!pendingClipsSpare(m.mapRect(r).roundOut())) {
            applyPending();
        }
        cairo_t* c = cr.get();
        cairo_set_operator(c, toCairo(paint.blendMode()));
        cairo_set_antialias(c, paint.isAntiAlias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        setSourceColor(c, paintColor(paint));
        cairo_new_path(c);
        const cairo_matrix_t cm = toCairo(m);
        cairo_set_matrix(c, &cm);
        cairo_move_to(c, r.left, r.top);
        cairo_line_to(c, r.right, r.top);
        cairo_line_to(c, r.right, r.bottom);
        cairo_line_to(c, r.left, r.bottom);
        cairo_close_path(c);
        cairo_fill(c);
        cairo_identity_matrix(c);
        return true;
    }

    void drawImagePart(const Matrix& m, const Image& image, const Rect& src, const Rect& dst,
                       FilterMode filter, std::uint8_t alpha, BlendMode mode, bool antiAlias) {
        const double kx = double(src.width()) / dst.width();
        const double ky = double(src.height()) / dst.height();
        IRect area = src.roundOut();
        if (!std::isfinite(kx) || !std::isfinite(ky) || kx <= 0 || ky <= 0 ||
            !area.intersect(IRect::makeWH(image.width(), image.height()))) {
            return;
        }
        cairo_t* c = cr.get();
        if (drawPartOnPixels(m, image, src, dst, alpha, mode)) {
            return;
        }
        SurfaceHandle whole = wrapImage(image);
        SurfaceHandle part(cairo_surface_create_for_rectangle(whole.get(), area.left, area.top, area.width(),
                                                              area.height()));
        PatternHandle pattern(cairo_pattern_create_for_surface(part.get()));
        cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(
            pattern.get(), filter == FilterMode::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
        cairo_matrix_t pm;
        cairo_matrix_init(&pm, kx, 0, 0, ky, src.left - area.left - dst.left * kx,
                          src.top - area.top - dst.top * ky);
        cairo_pattern_set_matrix(pattern.get(), &pm);

        const Rect deviceBounds = m.mapRect(dst).makeOutset(1, 1);
        if (!touchesSurface(deviceBounds)) {
            return;
        }
        applyPending();
        cairo_save(c);
        cairo_new_path(c);
        appendDevicePath(Path().addRect(dst), m, deviceBounds);
        cairo_set_antialias(c, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_clip(c);
        cairo_set_source(c, pattern.get());
        cairo_set_operator(c, toCairo(mode));
        cairo_paint_with_alpha(c, alpha / 255.0);
        cairo_restore(c);
    }
};

CairoCanvas::CairoCanvas(std::uint32_t* pixels, ISize size, std::size_t rowBytes)
    : impl_(std::make_unique<Impl>()) {
    impl_->size = size;
    impl_->surface.reset(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                             CAIRO_FORMAT_ARGB32, size.width, size.height,
                                                             int(rowBytes)));
    impl_->cr.reset(cairo_create(impl_->surface.get()));
}

CairoCanvas::~CairoCanvas() {
    // Layers left open are composited, as a frame that forgot a restore would show them.
    restoreToCount(1);
    flush();
}

void CairoCanvas::flush() {
    cairo_surface_flush(impl_->surface.get());
}

bool CairoCanvas::isHealthy() const {
    return cairo_surface_status(impl_->surface.get()) == CAIRO_STATUS_SUCCESS &&
           cairo_status(impl_->cr.get()) == CAIRO_STATUS_SUCCESS;
}

void CairoCanvas::onSave() {
    impl_->pending.push_back({Impl::Pending::Kind::Save, {}, {}, false, {}});
    ++impl_->pendingSaves;
    impl_->levels.emplace_back();
}

void CairoCanvas::onSaveLayer(const Rect* bounds, const Paint* paint) {
    std::optional<IRect> device;
    if (bounds) {
        // A flattening matrix leaves nothing of the bounds on the device.
        device = totalMatrix().isInvertible() ? totalMatrix().mapRect(*bounds).roundOut() : IRect();
    }
    impl_->beginLayer(device, paint ? *paint : Paint());
}

void CairoCanvas::onRestore() {
    if (impl_->pendingSaves > 0) {
        // A layer is never pending, so the top level is this pending save.
        impl_->levels.pop_back();
        impl_->dropPendingLevel();
        return;
    }
    // Clips made since the last save go with it.
    impl_->pending.clear();
    std::optional<Paint> layer = std::move(impl_->levels.back());
    impl_->levels.pop_back();
    if (layer) {
        impl_->endLayer(*layer);
    } else {
        cairo_restore(impl_->cr.get());
    }
}

void CairoCanvas::onClipRect(const Rect& r, bool antiAlias) {
    impl_->pending.push_back({Impl::Pending::Kind::ClipRect, r, totalMatrix(), antiAlias, {}});
}

void CairoCanvas::onClipRegion(const Region& deviceRegion) {
    impl_->pending.push_back({Impl::Pending::Kind::ClipRegion, {}, {}, false, deviceRegion.rects()});
}

void CairoCanvas::onDrawColor(Color color, BlendMode mode) {
    impl_->applyPending();
    cairo_t* c = impl_->cr.get();
    cairo_save(c);
    cairo_set_operator(c, toCairo(mode));
    setSourceColor(c, color);
    cairo_paint(c);
    cairo_restore(c);
}

void CairoCanvas::onDrawRect(const Rect& r, const Paint& paint) {
    if (paint.style() == Paint::Style::Fill && impl_->fillRect(totalMatrix(), paint, r)) {
        return;
    }
    impl_->drawShape(totalMatrix(), paint, paint.style() == Paint::Style::Stroke, Path().addRect(r));
}

void CairoCanvas::onDrawRRect(const RRect& rr, const Paint& paint) {
    Path p;
    p.addRRect(rr);
    onDrawPath(p, paint);
}

void CairoCanvas::onDrawPath(const Path& path, const Paint& paint) {
    impl_->drawShape(totalMatrix(), paint, paint.style() == Paint::Style::Stroke, path);
}

void CairoCanvas::onDrawCircle(Point center, float radius, const Paint& paint) {
    impl_->drawShape(totalMatrix(), paint, paint.style() == Paint::Style::Stroke,
                     Path().addCircle(center, radius));
}

void CairoCanvas::onDrawLine(Point a, Point b, const Paint& paint) {
    impl_->drawShape(totalMatrix(), paint, true, Path().moveTo(a).lineTo(b));
}

void CairoCanvas::onDrawImageRect(const Image& image, const Rect& src, const Rect& dst,
                                  SamplingOptions sampling, const Paint* paint) {
    const Paint plain;
    const Paint& p = paint ? *paint : plain;
    if (p.colorFilter()) {
        // A filter acts on the picture's pixels: draw them into a layer that applies it.
        impl_->beginLayer(totalMatrix().mapRect(dst).roundOut(), p);
        impl_->drawImagePart(totalMatrix(), image, src, dst, sampling.filter, 255, BlendMode::SrcOver,
                             p.isAntiAlias());
        impl_->levels.pop_back();
        impl_->endLayer(p);
        return;
    }
    impl_->drawImagePart(totalMatrix(), image, src, dst, sampling.filter, p.alpha(), p.blendMode(),
                         p.isAntiAlias());
}

void CairoCanvas::onDrawImageNine(const Image& image, const IRect& center, const Rect& dst, FilterMode filter,
                                  const Paint* paint) {
    const Paint plain;
    const Paint& p = paint ? *paint : plain;
    const bool layered = p.colorFilter().has_value();
    if (layered) {
        impl_->beginLayer(totalMatrix().mapRect(dst).roundOut(), p);
    }
    const std::uint8_t alpha = layered ? 255 : p.alpha();
    const BlendMode mode = layered ? BlendMode::SrcOver : p.blendMode();
    const float w = float(image.width());
    const float h = float(image.height());
    IRect c = center;
    if (!c.intersect(IRect::makeWH(image.width(), image.height()))) {
        impl_->drawImagePart(totalMatrix(), image, Rect::makeWH(w, h), dst, filter, alpha, mode, false);
    } else {
        // Fixed borders shrink together when the target is smaller than they are.
        auto divisions = [](float first, float last, float from, float to) {
            float a = first, b = last;
            const float room = to - from;
            if (a + b > room) {
                const float k = room / (a + b);
                a *= k;
                b *= k;
            }
            return std::array<float, 4>{from, from + a, to - b, to};
        };
        const std::array<float, 4> sx{0, float(c.left), float(c.right), w};
        const std::array<float, 4> sy{0, float(c.top), float(c.bottom), h};
        const auto dx = divisions(float(c.left), w - float(c.right), dst.left, dst.right);
        const auto dy = divisions(float(c.top), h - float(c.bottom), dst.top, dst.bottom);
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                const Rect s = Rect::makeLTRB(sx[i], sy[j], sx[i + 1], sy[j + 1]);
                const Rect d = Rect::makeLTRB(dx[i], dy[j], dx[i + 1], dy[j + 1]);
                if (!s.isEmpty() && !d.isEmpty()) {
                    // Patches meet on shared edges; without anti-aliasing no seam shows between them.
                    impl_->drawImagePart(totalMatrix(), image, s, d, filter, alpha, mode, false);
                }
            }
        }
    }
    if (layered) {
        impl_->levels.pop_back();
        impl_->endLayer(p);
    }
}

void CairoCanvas::onDrawGlyphs(std::u32string_view /*text*/, std::span<const GlyphId> glyphs,
                               std::span<const Point> positions, const Font& font, const Paint& paint) {
    const std::shared_ptr<const Typeface> face = font.typefaceOrDefault();
    if (!face || glyphs.empty()) {
        return;
    }
    const Matrix& m = totalMatrix();
    // Glyph boxes reach at most a few sizes from their origins.
    const float reach = font.size() * 4 + (paint.style() == Paint::Style::Stroke ? paint.strokeWidth() : 0);
    Rect origins = Rect::bounds(positions.data(), int(positions.size()));
    origins = Rect::makeLTRB(origins.left, origins.top, std::max(origins.right, origins.left + 1),
                             std::max(origins.bottom, origins.top + 1));
    const Rect deviceBounds = m.mapRect(origins.makeOutset(reach, reach));
    if (!impl_->touchesSurface(deviceBounds)) {
        return;
    }
    const auto* ft = dynamic_cast<const FreeTypeTypeface*>(face.get());
    if (!ft) {
        // Faces without outlines of their own draw each glyph's ink box.
        std::vector<Rect> boxes(glyphs.size());
        font.getWidthsBounds(glyphs, {}, boxes);
        Path path;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            if (!boxes[i].isEmpty()) {
                path.addRect(boxes[i].makeOffset(positions[i].x, positions[i].y));
            }
        }
        if (!path.isEmpty()) {
            impl_->drawShape(m, paint, paint.style() == Paint::Style::Stroke, path);
        }
        return;
    }
    cairo_t* c = impl_->cr.get();
    // Glyphs far off the surface are left out: Cairo's fixed point cannot place them.
    const bool cull = !withinSafeDeviceRange(deviceBounds);
    const float deviceReach = reach * m.maxScale();
    const Rect window = Rect::makeWH(float(impl_->size.width), float(impl_->size.height))
                            .makeOutset(deviceReach, deviceReach);
    std::vector<cairo_glyph_t> placed;
    placed.reserve(glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (!cull || window.contains(m.mapPoint(positions[i]))) {
            placed.push_back({glyphs[i], positions[i].x, positions[i].y});
        }
    }
    impl_->applyPending();
    cairo_save(c);
    const cairo_matrix_t cm = toCairo(m);
    cairo_set_matrix(c, &cm);
    cairo_set_font_face(c, ft->cairoFace(font.isEmbolden()));
    cairo_set_font_size(c, font.size());
    cairo_font_options_t* options = cairo_font_options_create();
    FreeTypeTypeface::setTextOptions(options);
    if (!paint.isAntiAlias()) {
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    }
    cairo_set_font_options(c, options);
    cairo_font_options_destroy(options);
    cairo_set_operator(c, toCairo(paint.blendMode()));
    setSourceColor(c, paintColor(paint));
    if (paint.style() == Paint::Style::Stroke) {
        cairo_new_path(c);
        cairo_glyph_path(c, placed.data(), int(placed.size()));
        cairo_set_antialias(c, paint.isAntiAlias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        if (paint.strokeWidth() == 0) {
            cairo_identity_matrix(c);
            cairo_set_line_width(c, 1);
        } else {
            cairo_set_line_width(c, paint.strokeWidth());
        }
        cairo_stroke(c);
    } else {
        cairo_show_glyphs(c, placed.data(), int(placed.size()));
    }
    cairo_restore(c);
}

}  // namespace qm::gfx

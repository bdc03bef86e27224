/*
 * Converts recorded draw calls into a list of plain Cairo steps and replays that list on an image
 * surface. All conversion happens in the constructor: colours, matrices, paths, fonts and image
 * patterns are prepared there, open layers are folded into the colours, and a clear hidden by an
 * opaque background is removed. draw() then only walks the steps and issues Cairo calls, so it can
 * be repeated without converting again. The steps borrow fonts and patterns that Impl owns, and
 * pixels() shows the result after draw() has flushed the surface.
 */
#include "bench/cairo_calls_reference.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <tuple>
#include <variant>

#include "ui/gfx/typeface.h"

namespace qm::bench {

namespace {

// The basic path calls; quadratic pieces are given as cubics, as Cairo has no others.
struct PathStep {
    // Move and Line use only the first coordinate pair, Curve uses all three (two control points,
    // then the end), and Close uses none.
    enum Kind : std::uint8_t { Move, Line, Curve, Close } kind;
    double x[3];
    double y[3];
};

struct Colour {
    double r, g, b, a;
};

// Cairo takes channels from 0 to 1 with alpha kept apart, so no premultiplying is done: a channel
// of 0x4C (76) becomes about 0.298.
Colour colourOf(gfx::Color c) {
    return {gfx::redOf(c) / 255.0, gfx::greenOf(c) / 255.0, gfx::blueOf(c) / 255.0, gfx::alphaOf(c) / 255.0};
}

// Folds the paint's colour filter into a single colour, since the steps carry no filter.
gfx::Color paintColour(const gfx::Paint& paint) {
    return paint.colorFilter() ? paint.colorFilter()->apply(paint.color()) : paint.color();
}

// Src replaces what lies beneath; any other mode is drawn as OVER.
cairo_operator_t operatorOf(gfx::BlendMode mode) {
    return mode == gfx::BlendMode::Src ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER;
}

// Cairo takes the matrix column by column (xx, yx, xy, yy, x0, y0), so skewY comes before skewX.
// Swapping them would mirror the direction of rotations.
cairo_matrix_t matrixOf(const gfx::Matrix& m) {
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.scaleX(), m.skewY(), m.skewX(), m.scaleY(), m.transX(), m.transY());
    return cm;
}

// Walks verbs and points side by side: Move and Line consume one point, Quad two, Cubic three and
// Close none, so i must advance by exactly that much to stay in step. The current point is tracked
// because a quadratic piece needs its start to be raised to a cubic.
std::vector<PathStep> stepsOf(const gfx::Path& path) {
    std::vector<PathStep> steps;
    const auto& pts = path.points();
    std::size_t i = 0;
    gfx::Point current;
    for (const gfx::Path::Verb verb : path.verbs()) {
        switch (verb) {
            case gfx::Path::Verb::Move:
            case gfx::Path::Verb::Line:
                current = pts[i++];
                steps.push_back({verb == gfx::Path::Verb::Move ? PathStep::Move : PathStep::Line,
                                 {current.x, 0, 0},
                                 {current.y, 0, 0}});
                break;
            case gfx::Path::Verb::Quad: {
                const gfx::Point q = pts[i], end = pts[i + 1];
                i += 2;
                // Both control points lie two thirds of the way from an end point to the
                // quadratic's control point. From (0,0) over (3,3) to (6,0) they are (2,2) and
                // (4,2), which gives the same curve.
                const gfx::Point c1 = current + (q - current) * (2.0f / 3);
                const gfx::Point c2 = end + (q - end) * (2.0f / 3);
                steps.push_back({PathStep::Curve, {c1.x, c2.x, end.x}, {c1.y, c2.y, end.y}});
                current = end;
                break;
            }
            case gfx::Path::Verb::Cubic:
                steps.push_back({PathStep::Curve,
                                 {pts[i].x, pts[i + 1].x, pts[i + 2].x},
                                 {pts[i].y, pts[i + 1].y, pts[i + 2].y}});
                current = pts[i + 2];
                i += 3;
                break;
            case gfx::Path::Verb::Close:
                steps.push_back({PathStep::Close, {}, {}});
                break;
        }
    }
    return steps;
}

// Encodes code points in one to four bytes, by the ranges below 0x80, 0x800 and 0x10000. For
// example U+20AC takes the three-byte branch and gives E2 82 AC.
std::string utf8Of(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Covers the whole surface, whatever matrix the earlier steps have set.
struct Clear {
    Colour colour;
    cairo_operator_t op;
};

// An outline to fill or stroke, in its own coordinates; matrix takes it to the surface when it is
// drawn.
struct Shape {
    cairo_matrix_t matrix;
    // A rectangle is drawn with cairo_rectangle; other outlines with their steps.
    bool isRect = false;
    // Left, top, width and height, as cairo_rectangle expects, not two corners.
    double rect[4] = {};
    std::vector<PathStep> steps;
    Colour colour;
    cairo_operator_t op;
    bool antiAlias;
    bool stroke;
    bool evenOdd;
    // Zero means a line one surface pixel wide, whatever the matrix; drawShape treats it apart.
    double width;
    std::vector<double> dashes;
    double dashPhase = 0;
};

// The pattern is borrowed from Impl::patterns and already carries the mapping from dst to the
// image part.
struct Picture {
    cairo_matrix_t matrix;
    double dst[4];
    cairo_pattern_t* pattern;
    double alpha;
    cairo_operator_t op;
    bool antiAlias;
};

// The font is borrowed from Impl::scaledFonts.
struct Text {
    cairo_matrix_t matrix;
    cairo_scaled_font_t* font;
    Colour colour;
    cairo_operator_t op;
    // cairo_show_text from the first origin, or the recorded glyphs.
    std::string utf8;
    // When utf8 is set, only the first entry is kept, and it serves as the text's origin.
    std::vector<cairo_glyph_t> glyphs;
};

using Step = std::variant<Clear, Shape, Picture, Text>;

}  // namespace

// Owns the Cairo objects that the steps point to, and holds both halves of the work: the add
// functions fill steps, the draw functions replay them. Fonts and image surfaces are cached, so
// repeated texts and images share them.
struct CairoCallsReference::Impl {
    std::string fontFolder;
    cairo_surface_t* target = nullptr;
    cairo_t* cr = nullptr;
    FT_Library library = nullptr;
    std::vector<FT_Face> faces;
    std::map<std::pair<std::string, bool>, cairo_font_face_t*> cairoFaces;
    std::map<std::tuple<std::string, bool, float>, cairo_scaled_font_t*> scaledFonts;
    std::map<const gfx::Image*, cairo_surface_t*> images;
    std::vector<cairo_surface_t*> parts;
    std::vector<cairo_pattern_t*> patterns;
    std::vector<Step> steps;
    int width = 0;
    int height = 0;
    int glyphTexts = 0;
    int skipped = 0;

    // Gives back the one reference held on each object. Cairo objects are reference counted, so a
    // font or pattern still set in cr lives on until cr itself is destroyed.
    ~Impl() {
        for (cairo_pattern_t* p : patterns)
            cairo_pattern_destroy(p);
        for (cairo_surface_t* s : parts)
            cairo_surface_destroy(s);
        for (auto& [image, surface] : images)
            cairo_surface_destroy(surface);
        for (auto& [key, font] : scaledFonts)
            cairo_scaled_font_destroy(font);
        for (auto& [key, face] : cairoFaces)
            cairo_font_face_destroy(face);
        if (cr)
            cairo_destroy(cr);
        if (target)
            cairo_surface_destroy(target);
        // The library stays: Cairo's font cache may release the faces made on it later.
    }

    // Picks one of four Roboto files: weights from 600 up count as bold, and any slant other than
    // upright as italic. Other families are drawn with Roboto too, and a message on stderr says
    // so.
    std::string fileOf(const gfx::Typeface& face) const {
        const gfx::FontStyle style = face.fontStyle();
        const bool bold = style.weight >= 600;
        const bool italic = style.slant != gfx::FontStyle::Slant::Upright;
        const char* name = bold ? (italic ? "Roboto-BoldItalic" : "Roboto-Bold")
                                : (italic ? "Roboto-Italic" : "Roboto-Regular");
        if (face.familyName() != "Roboto")
            std::fprintf(stderr, "reference: face %s drawn with %s\n", face.familyName().c_str(), name);
        return fontFolder + "/" + name + ".ttf";
    }

    // Finds or makes the font for a file, an embolden flag and a size. Faces are cached apart from
    // sizes, so two sizes of one file load it once. An unreadable file throws, which also ends the
    // constructor that is converting the calls.
    cairo_scaled_font_t* scaledFont(const gfx::Font& font) {
        const std::shared_ptr<const gfx::Typeface> face = font.typefaceOrDefault();
        const std::string file = fileOf(*face);
        const auto key = std::make_tuple(file, font.isEmbolden(), font.size());
        if (const auto found = scaledFonts.find(key); found != scaledFonts.end())
            return found->second;
        // The embolden flag is part of the key because synthetic boldness is set on the face; a
        // shared face would make the plain text bold as well.
        cairo_font_face_t*& cairoFace = cairoFaces[{file, font.isEmbolden()}];
        if (!cairoFace) {
            FT_Face ft = nullptr;
            if (FT_New_Face(library, file.c_str(), 0, &ft) != 0)
                throw std::runtime_error("cannot read " + file);
            cairoFace = cairo_ft_font_face_create_for_ft_face(ft, 0);
            static const cairo_user_data_key_t kFaceKey{};
            // Ties the FreeType face to the Cairo face: Cairo may keep its face beyond our last
            // reference, so FT_Done_Face must wait until Cairo itself lets go.
            cairo_font_face_set_user_data(cairoFace, &kFaceKey, ft,
                                          [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
            if (font.isEmbolden())
                cairo_ft_font_face_set_synthesize(cairoFace, CAIRO_FT_SYNTHESIZE_BOLD);
        }
        cairo_matrix_t size, identity;
        cairo_matrix_init_scale(&size, font.size(), font.size());
        cairo_matrix_init_identity(&identity);
        cairo_font_options_t* options = cairo_font_options_create();
        // Without metric hinting, advances keep their fractions instead of being rounded to whole
        // pixels.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_scaled_font_t* made = cairo_scaled_font_create(cairoFace, &size, &identity, options);
        cairo_font_options_destroy(options);
        return scaledFonts[key] = made;
    }

    // Copies an image into a Cairo surface at its first use and returns the same surface
    // afterwards. The key is the image's address, so different images must have different
    // addresses while the calls are converted.
    cairo_surface_t* surfaceOf(const gfx::Image& image) {
        cairo_surface_t*& surface = images[&image];
        if (!surface) {
            surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width(), image.height());
            // Cairo requires a flush before its pixels are touched directly and mark_dirty
            // afterwards.
            cairo_surface_flush(surface);
            unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            // Rows are copied one by one because Cairo's stride is in bytes and may be longer than
            // the pixels of a row.
            for (int y = 0; y < image.height(); ++y)
                std::copy_n(image.pixels() + std::size_t(y) * image.width(), image.width(),
                            reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride));
            cairo_surface_mark_dirty(surface);
        }
        return surface;
    }

    // Records the src part of an image to be drawn into dst. The pattern is limited to a
    // sub-surface of the whole pixels around src, so that with EXTEND_PAD a bilinear filter
    // repeats the part's edge pixels instead of mixing in neighbours from the rest of the image.
    void addPicture(const gfx::Matrix& m, const gfx::Image& image, const gfx::Rect& src, const gfx::Rect& dst,
                    gfx::FilterMode filter, const gfx::Paint& paint, bool antiAlias) {
        const gfx::IRect area = src.roundOut();
        cairo_surface_t* part = cairo_surface_create_for_rectangle(surfaceOf(image), area.left, area.top,
                                                                   area.width(), area.height());
        parts.push_back(part);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
        patterns.push_back(pattern);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern,
                                 filter == gfx::FilterMode::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
        const double kx = double(src.width()) / dst.width();
        const double ky = double(src.height()) / dst.height();
        cairo_matrix_t pm;
        // A pattern matrix maps from the drawing to the image, hence source over destination size.
        // With src from 10 to 30 and dst from 100 to 140, kx is 0.5 and the offset -50, so 100
        // maps to 0 and 140 to 20 within the part. The term src.left - area.left keeps the
        // fraction lost by rounding src outwards.
        cairo_matrix_init(&pm, kx, 0, 0, ky, src.left - area.left - dst.left * kx, src.top - area.top - dst.top * ky);
        cairo_pattern_set_matrix(pattern, &pm);
        steps.push_back(Picture{matrixOf(m),
                                {dst.left, dst.top, dst.width(), dst.height()},
                                pattern,
                                paint.alpha() / 255.0,
                                operatorOf(paint.blendMode()),
                                antiAlias});
    }

    // Records an outline with its colour already resolved. If rect is given, the path only
    // supplies the fill rule. The call must have a paint.
    void addShape(const gfx::DrawCall& call, const gfx::Path& path, bool stroke, const gfx::Rect* rect) {
        const gfx::Paint& paint = *call.paint;
        Shape shape;
        shape.matrix = matrixOf(call.matrix);
        if (rect) {
            shape.isRect = true;
            shape.rect[0] = rect->left;
            shape.rect[1] = rect->top;
            shape.rect[2] = rect->width();
            shape.rect[3] = rect->height();
        } else {
            shape.steps = stepsOf(path);
        }
        shape.colour = colourOf(paintColour(paint));
        shape.op = operatorOf(paint.blendMode());
        shape.antiAlias = paint.isAntiAlias();
        shape.stroke = stroke;
        shape.evenOdd = path.fillType() == gfx::FillType::EvenOdd;
        shape.width = paint.strokeWidth();
        if (const auto& dash = paint.pathEffect()) {
            // A zero-width line is stroked under the identity matrix, so its dashes must be scaled
            // here: an interval of 4 under a scale of 2 becomes 8 surface pixels. Other strokes
            // get the scale from the matrix.
            const double scale = paint.strokeWidth() == 0 ? call.matrix.maxScale() : 1.0;
            for (const float v : dash->intervals())
                shape.dashes.push_back(v * scale);
            shape.dashPhase = dash->phase() * scale;
        }
        steps.push_back(std::move(shape));
    }

    // Records a text by its characters if Cairo maps them to the very glyphs that were recorded,
    // and by its glyphs otherwise. Only glyph indices are compared, so a text drawn from its
    // characters takes its spacing from Cairo.
    void addText(const gfx::DrawCall& call) {
        Text text;
        text.matrix = matrixOf(call.matrix);
        text.font = scaledFont(*call.font);
        text.colour = colourOf(paintColour(*call.paint));
        text.op = operatorOf(call.paint->blendMode());
        for (std::size_t i = 0; i < call.glyphs.size(); ++i)
            text.glyphs.push_back({call.glyphs[i], call.positions[i].x, call.positions[i].y});
        // Texts whose characters give the same glyphs are drawn from their characters.
        const std::string utf8 = utf8Of(call.text);
        // With a null array given, Cairo allocates one itself, and it has to be freed with
        // cairo_glyph_free.
        cairo_glyph_t* mapped = nullptr;
        int count = 0;
        const bool same =
            cairo_scaled_font_text_to_glyphs(text.font, text.glyphs.empty() ? 0 : text.glyphs[0].x,
                                             text.glyphs.empty() ? 0 : text.glyphs[0].y, utf8.data(),
                                             int(utf8.size()), &mapped, &count, nullptr, nullptr,
                                             nullptr) == CAIRO_STATUS_SUCCESS &&
            std::size_t(count) == text.glyphs.size() && [&] {
                // Runs only after the call has succeeded and the counts agree, so both arrays can
                // be indexed up to count.
                for (int i = 0; i < count; ++i) {
                    if (mapped[i].index != text.glyphs[std::size_t(i)].index)
                        return false;
                }
                return true;
            }();
        cairo_glyph_free(mapped);
        if (same) {
            text.utf8 = utf8;
            text.glyphs.resize(1);
        } else {
            ++glyphTexts;
        }
        steps.push_back(std::move(text));
    }

    // The looks of the open layers, applied to the colours of what is drawn in them: a program
    // without layers draws a disabled text in its disabled colour.
    std::vector<gfx::Paint> looks;

    // Applies the open layers from the innermost to the outermost, as their contents would be
    // composed: first a layer's filter, then its alpha. An alpha of 128 in a layer of alpha 128
    // becomes 64; the filter's red, green and blue are kept.
    gfx::Color lookOf(gfx::Color c) const {
        for (auto look = looks.rbegin(); look != looks.rend(); ++look) {
            if (look->colorFilter())
                c = look->colorFilter()->apply(c);
            c = gfx::Color((c & 0x00FFFFFFu) | std::uint32_t(std::lround(gfx::alphaOf(c) * look->alpha() / 255.0)) << 24);
        }
        return c;
    }

    // Removes the filter after folding it into the colour; otherwise paintColour would apply it a
    // second time in addShape or addText.
    gfx::Paint withLook(const gfx::Paint& paint) const {
        gfx::Paint made = paint;
        made.setColorFilter(std::nullopt);
        made.setColor(lookOf(paintColour(paint)));
        return made;
    }

    // Turns the calls into steps in their order, keeping a stack of save levels so that a Restore
    // ends a layer's look only if its matching save opened one. Matrices come with the calls
    // themselves, so plain saves need no more than their entry in the stack.
    void add(const std::vector<gfx::DrawCall>& calls) {
        using Op = gfx::DrawCall::Op;
        // Per save level: whether it is a layer. Clips are left out: the picture is drawn whole.
        std::vector<bool> layers;
        for (const gfx::DrawCall& recorded : calls) {
            gfx::DrawCall call = recorded;
            // A layer's own paint stays as recorded: lookOf walks all open layers, so folding the
            // outer looks into it here would count them twice.
            if (call.paint && call.op != Op::SaveLayer)
                call.paint = withLook(*call.paint);
            switch (call.op) {
                case Op::Save:
                    layers.push_back(false);
                    break;
                case Op::SaveLayer:
                    layers.push_back(true);
                    looks.push_back(call.paint.value_or(gfx::Paint()));
                    break;
                case Op::Restore:
                    // A Restore without a matching save is ignored.
                    if (!layers.empty()) {
                        if (layers.back())
                            looks.pop_back();
                        layers.pop_back();
                    }
                    break;
                case Op::ClipRect:
                case Op::ClipRegion:
                    break;
                case Op::DrawColor:
                    steps.push_back(Clear{colourOf(lookOf(call.color)), operatorOf(call.blendMode)});
                    break;
                case Op::DrawRect:
                    // The path is passed along with the rectangle for its fill type; the rectangle
                    // itself is what gets drawn.
                    addShape(call, gfx::Path().addRect(call.rect), call.paint->style() == gfx::Paint::Style::Stroke,
                             &call.rect);
                    break;
                case Op::DrawRRect: {
                    gfx::Path path;
                    path.addRRect(call.rrect);
                    addShape(call, path, call.paint->style() == gfx::Paint::Style::Stroke, nullptr);
                    break;
                }
                case Op::DrawPath:
                    addShape(call, call.path, call.paint->style() == gfx::Paint::Style::Stroke, nullptr);
                    break;
                case Op::DrawCircle:
                    addShape(call, gfx::Path().addCircle(call.a, call.radius),
                             call.paint->style() == gfx::Paint::Style::Stroke, nullptr);
                    break;
                case Op::DrawLine:
                    // A line has no area to fill, so it is stroked whatever the paint's style.
                    addShape(call, gfx::Path().moveTo(call.a).lineTo(call.b), true, nullptr);
                    break;
                case Op::DrawImageRect:
                    // An image inside a layer is counted as skipped but still drawn: the layer's
                    // colour filter does not reach the image's pixels.
                    if (!looks.empty())
                        ++skipped;
                    addPicture(call.matrix, *call.image, call.src, call.rect, call.filter,
                               call.paint.value_or(gfx::Paint()), call.paint && call.paint->isAntiAlias());
                    break;
                case Op::DrawImageNine:
                    // Nine-part images are counted and left out of the picture.
                    ++skipped;
                    break;
                case Op::DrawGlyphs:
                    // Only filled glyphs with a font and a paint become text steps; the others are
                    // counted and not drawn.
                    if (call.font && call.paint && call.paint->style() == gfx::Paint::Style::Fill) {
                        addText(call);
                    } else {
                        ++skipped;
                    }
                    break;
            }
        }
    }

    // A program that paints an opaque window background does not clear the surface first.
    void dropClearUnderBackground() {
        // Only a clear in first place directly followed by a shape is considered; anything drawn
        // between them could depend on the cleared surface.
        if (steps.size() < 2 || !std::holds_alternative<Clear>(steps[0]))
            return;
        const auto* fill = std::get_if<Shape>(&steps[1]);
        // The shape must be a filled, fully opaque rectangle without rotation or skew, so that two
        // transformed corners describe it completely.
        if (!fill || !fill->isRect || fill->stroke || fill->colour.a < 1 || fill->matrix.xy != 0 ||
            fill->matrix.yx != 0)
            return;
        double x0 = fill->rect[0], y0 = fill->rect[1];
        double x1 = fill->rect[0] + fill->rect[2], y1 = fill->rect[1] + fill->rect[3];
        cairo_matrix_transform_point(&fill->matrix, &x0, &y0);
        cairo_matrix_transform_point(&fill->matrix, &x1, &y1);
        // Minimum and maximum allow for a mirroring matrix, which swaps the corners. On a 400 x 65
        // surface, a rectangle from (0,0) to (400,65) hides the clear, while one ending at 399
        // does not.
        if (std::min(x0, x1) <= 0 && std::min(y0, y1) <= 0 && std::max(x0, x1) >= width &&
            std::max(y0, y1) >= height)
            steps.erase(steps.begin());
    }

    // Sets all the state it relies on, since cr still carries that of the previous step. The
    // matrix must be set before the path, because Cairo transforms points as they are added.
    void drawShape(const Shape& s) {
        cairo_t* c = cr;
        cairo_set_matrix(c, &s.matrix);
        cairo_set_operator(c, s.op);
        cairo_set_antialias(c, s.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_set_source_rgba(c, s.colour.r, s.colour.g, s.colour.b, s.colour.a);
        if (s.isRect) {
            cairo_rectangle(c, s.rect[0], s.rect[1], s.rect[2], s.rect[3]);
        } else {
            for (const PathStep& p : s.steps) {
                switch (p.kind) {
                    case PathStep::Move:
                        cairo_move_to(c, p.x[0], p.y[0]);
                        break;
                    case PathStep::Line:
                        cairo_line_to(c, p.x[0], p.y[0]);
                        break;
                    case PathStep::Curve:
                        cairo_curve_to(c, p.x[0], p.y[0], p.x[1], p.y[1], p.x[2], p.y[2]);
                        break;
                    case PathStep::Close:
                        cairo_close_path(c);
                        break;
                }
            }
        }
        if (!s.stroke) {
            // cairo_fill also empties the path, so the next shape starts from nothing;
            // cairo_stroke below does the same.
            cairo_set_fill_rule(c, s.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(c);
            return;
        }
        cairo_set_line_cap(c, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(c, CAIRO_LINE_JOIN_MITER);
        // Cairo's default limit is 10; at 4, joins sharper than about 29 degrees are cut off.
        cairo_set_miter_limit(c, 4);
        // An empty list turns dashing off, so a solid line does not inherit the dashes of an
        // earlier one.
        cairo_set_dash(c, s.dashes.data(), int(s.dashes.size()), s.dashPhase);
        if (s.width == 0) {
            // The path is already in surface coordinates, so resetting the matrix now changes only
            // the pen: the line is one pixel wide at any scale.
            cairo_identity_matrix(c);
            cairo_set_line_width(c, 1);
        } else {
            cairo_set_line_width(c, s.width);
        }
        cairo_stroke(c);
    }

    void drawPicture(const Picture& p) {
        cairo_set_matrix(cr, &p.matrix);
        cairo_set_operator(cr, p.op);
        cairo_set_antialias(cr, p.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_rectangle(cr, p.dst[0], p.dst[1], p.dst[2], p.dst[3]);
        // Cairo fixes a source to the matrix in force at this call, so the picture's matrix has to
        // be set first.
        cairo_set_source(cr, p.pattern);
        if (p.alpha >= 1) {
            cairo_fill(cr);
            return;
        }
        // cairo_fill takes no extra alpha, so a translucent picture is clipped to its rectangle
        // and painted with alpha. The save and restore keep that clip from cutting off later
        // steps.
        cairo_save(cr);
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, p.alpha);
        cairo_restore(cr);
    }

    void drawText(const Text& t) {
        cairo_set_matrix(cr, &t.matrix);
        cairo_set_scaled_font(cr, t.font);
        cairo_set_operator(cr, t.op);
        cairo_set_source_rgba(cr, t.colour.r, t.colour.g, t.colour.b, t.colour.a);
        // An empty utf8 means that the recorded glyphs with their own positions are used.
        if (!t.utf8.empty()) {
            cairo_move_to(cr, t.glyphs[0].x, t.glyphs[0].y);
            cairo_show_text(cr, t.utf8.c_str());
        } else {
            cairo_show_glyphs(cr, t.glyphs.data(), int(t.glyphs.size()));
        }
    }

    void draw() {
        for (const Step& step : steps) {
            if (const auto* shape = std::get_if<Shape>(&step)) {
                drawShape(*shape);
            } else if (const auto* text = std::get_if<Text>(&step)) {
                drawText(*text);
            } else if (const auto* picture = std::get_if<Picture>(&step)) {
                drawPicture(*picture);
            } else if (const auto* clear = std::get_if<Clear>(&step)) {
                // Painting ignores the path and fills the whole surface, as no clip is left set by
                // the other steps.
                cairo_identity_matrix(cr);
                cairo_set_operator(cr, clear->op);
                cairo_set_source_rgba(cr, clear->colour.r, clear->colour.g, clear->colour.b, clear->colour.a);
                cairo_paint(cr);
            }
        }
        // Pending drawing must reach the image memory before pixels() is read.
        cairo_surface_flush(target);
    }
};

// The library and the size come before add() and dropClearUnderBackground(), which use them.
// Images are copied into surfaces on the way, so draw() does not need the recorded calls any more.
CairoCallsReference::CairoCallsReference(const std::vector<gfx::DrawCall>& calls, const std::string& fontFolder,
                                         int width, int height)
    : impl_(std::make_unique<Impl>()) {
    impl_->fontFolder = fontFolder;
    FT_Init_FreeType(&impl_->library);
    impl_->target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    impl_->cr = cairo_create(impl_->target);
    impl_->width = width;
    impl_->height = height;
    impl_->add(calls);
    impl_->dropClearUnderBackground();
}

// Defined here because unique_ptr can only delete Impl where its full type is known.
CairoCallsReference::~CairoCallsReference() = default;

void CairoCallsReference::draw() {
    impl_->draw();
}

// Points into the target surface, so it is valid as long as this object lives; read it after
// draw().
const std::uint32_t* CairoCallsReference::pixels() const {
    return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(impl_->target));
}

// In bytes, while pixels() points to 32-bit values: divide by 4 to step from row to row.
int CairoCallsReference::stride() const {
    return cairo_image_surface_get_stride(impl_->target);
}

// Counts texts drawn from recorded glyphs because their characters did not give the same ones.
int CairoCallsReference::glyphTexts() const {
    return impl_->glyphTexts;
}

// Includes images drawn inside layers, which do appear in the picture.
int CairoCallsReference::skippedCalls() const {
    return impl_->skipped;
}

}  // namespace qm::bench

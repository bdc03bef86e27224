#include "bench/cairo_lines_reference.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>

namespace qm::bench {

namespace {

constexpr double kTextSize = 12;
constexpr double kLinePitch = 15;
constexpr double kBaseLine = 12;
constexpr double kSidePadding = 65;

}  // namespace

struct CairoLinesReference::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    cairo_font_face_t* fontFace = nullptr;
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;
};

CairoLinesReference::CairoLinesReference(const std::string& fontFile, int width, int height)
    : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0 ||
        FT_New_Face(impl_->library, fontFile.c_str(), 0, &impl_->face) != 0)
        throw std::runtime_error("cannot load " + fontFile);
    impl_->fontFace = cairo_ft_font_face_create_for_ft_face(impl_->face, 0);
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    impl_->width = width;
    impl_->height = height;
}

CairoLinesReference::~CairoLinesReference() {
    cairo_surface_destroy(impl_->surface);
    cairo_font_face_destroy(impl_->fontFace);
    FT_Done_Face(impl_->face);
    FT_Done_FreeType(impl_->library);
}

double CairoLinesReference::draw(std::string_view utf8) {
    cairo_t* cr = cairo_create(impl_->surface);
    cairo_set_source_rgb(cr, 0x22 / 255.0, 0x22 / 255.0, 0x22 / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_font_face(cr, impl_->fontFace);
    cairo_set_font_size(cr, kTextSize);
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    const double available = impl_->width - 2 * kSidePadding;

    double y = 0;
    std::size_t begin = 0;
    while (begin <= utf8.size()) {
        std::size_t end = utf8.find('\n', begin);
        if (end == std::string_view::npos)
            end = utf8.size();
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        cairo_scaled_font_text_to_glyphs(font, kSidePadding, y + kBaseLine, utf8.data() + begin,
                                         int(end - begin), &glyphs, &count, nullptr, nullptr, nullptr);
        cairo_text_extents_t extents{};
        cairo_scaled_font_glyph_extents(font, glyphs, count, &extents);
        if (y < impl_->height)
            cairo_show_glyphs(cr, glyphs, count);
        cairo_glyph_free(glyphs);
        y += kLinePitch * std::max(1.0, std::ceil(extents.x_advance / available));
        begin = end + 1;
    }
    cairo_destroy(cr);
    cairo_surface_flush(impl_->surface);
    return y;
}

}  // namespace qm::bench

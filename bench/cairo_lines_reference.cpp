/*
 * Lays a UTF-8 text out line by line and draws the top of it with Cairo, using glyph indexes and
 * metrics from one FreeType face. Each draw() decodes a line into a shared buffer, wraps it into
 * row starts, records its height, and passes the rows that begin inside the image on to be drawn.
 * The buffers hold one line at a time, so wrapping must follow decoding and drawing must follow
 * wrapping. Glyph metrics are cached across draws and dropped when the layout is set, since they
 * depend on the font size.
 */
#include "bench/cairo_lines_reference.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace qm::bench {

namespace {

// Metrics at the current font size. `right` is the ink's right edge measured from the pen, 0 for a
// glyph without ink, so a space overflows a row only when the advances before it already do.
struct Glyph {
    unsigned long index = 0;
    float advance = 0;
    float right = 0;
    bool known = false;
};

// The next code point of well-formed UTF-8 at `at`, which moves past it.
char32_t decode(std::string_view utf8, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(utf8[i])); };
    const char32_t first = byte(at);
    const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text becomes one U+FFFD and ends the caller's loop.
    if (at + length > utf8.size()) {
        at = utf8.size();
        return 0xFFFD;
    }
    // The shift leaves the lead byte's payload bits: for C3 A9 the length is 2, the mask 0x1F and
    // c starts as 3; the next byte adds 0x29, giving U+00E9.
    char32_t c = length == 1 ? first : first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = c << 6 | (byte(at + i) & 0x3F);
    at += length;
    return c;
}

}  // namespace

struct CairoLinesReference::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    cairo_font_face_t* fontFace = nullptr;
    cairo_scaled_font_t* font = nullptr;
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;
    TextLayout layout;
    std::array<Glyph, 128> ascii{};
    std::unordered_map<char32_t, Glyph> others;
    // One line's code points, its rows' starts, and the glyphs of one row in view; reused.
    std::u32string line;
    std::vector<std::size_t> rowStarts;
    std::vector<cairo_glyph_t> rowGlyphs;
    std::vector<float> heights;

    // Needs `fontFace` and `layout` to be set. The first call finds no earlier font to release.
    void makeFont() {
        if (font)
            cairo_scaled_font_destroy(font);
        cairo_matrix_t size;
        cairo_matrix_init_scale(&size, layout.fontSize, layout.fontSize);
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        // The project's text options: unhinted outlines and metrics, grey antialiasing.
        cairo_font_options_t* options = cairo_font_options_create();
        // With hinted metrics the advances would be rounded to whole pixels, and rows could break
        // elsewhere.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        font = cairo_scaled_font_create(fontFace, &size, &identity, options);
        cairo_font_options_destroy(options);
        // The cached advances and ink edges belong to the previous font.
        ascii = {};
        others.clear();
    }

    const Glyph& glyph(char32_t c) {
        // A new slot starts with `known` false, so each character is measured once per font.
        Glyph& slot = c < ascii.size() ? ascii[c] : others[c];
        if (!slot.known) {
            slot.index = FT_Get_Char_Index(face, FT_ULong(c));
            cairo_glyph_t one{slot.index, 0, 0};
            cairo_text_extents_t extents{};
            cairo_scaled_font_glyph_extents(font, &one, 1, &extents);
            slot.advance = float(extents.x_advance);
            slot.right =
                extents.width > 0 && extents.height > 0 ? float(extents.x_bearing) + float(extents.width) : 0;
            slot.known = true;
        }
        return slot;
    }

    // How many of the characters from `start` fit in `width`: the project's walk, step for step.
    std::size_t fit(std::size_t start, float width) {
        float sum = 0;
        for (std::size_t i = 0; start + i < line.size(); ++i) {
            const Glyph& g = glyph(line[start + i]);
            // The ink edge decides, not the advance. The result is one less than the number that
            // fit: an overflow at index 5 gives 4, and wrap() then looks at that last fitting
            // character for a space.
            if (g.right + sum > width)
                return i >= 2 ? i - 1 : 0;
            sum += g.advance;
        }
        return line.size() - start;
    }

    // The starts of the rows the line wraps into at word breaks within `available`.
    void wrap(float available) {
        // There is at least one row, so an empty line still gets a height; without a positive
        // width the line stays whole.
        rowStarts.assign(1, 0);
        const std::size_t length = line.size();
        if (available <= 0 || length == 0)
            return;
        std::size_t consumed = 0;
        do {
            const std::size_t start = consumed;
            const std::size_t remaining = length - consumed;
            std::size_t n = std::min(fit(start, available), remaining);
            if (n < remaining) {
                // Searches backwards for a space, which stays at the end of its row. In "hello
                // world" with the overflow at index 8, n is 7, the space is found at 5, and the
                // next row starts at 6. With no space after the row's first character, the word is
                // split at n.
                for (std::size_t j = std::min(start + n, length - 1); j > start; --j) {
                    if (line[j] == U' ') {
                        n = j - start + 1;
                        break;
                    }
                }
            }
            // Even a width too narrow for one character must consume one, or the loop would not
            // end.
            n = std::max<std::size_t>(n, 1);
            consumed += n;
            if (consumed < length)
                rowStarts.push_back(consumed);
        } while (consumed < length);
    }

    void drawRow(cairo_t* cr, std::size_t from, std::size_t to, double x, double baseLine) {
        rowGlyphs.clear();
        // Summed in float from the same advances as in fit(), so drawn positions agree with the
        // measured ones.
        float pen = 0;
        for (std::size_t i = from; i < to; ++i) {
            const Glyph& g = glyph(line[i]);
            rowGlyphs.push_back({g.index, x + pen, baseLine});
            pen += g.advance;
        }
        cairo_show_glyphs(cr, rowGlyphs.data(), int(rowGlyphs.size()));
    }
};

CairoLinesReference::CairoLinesReference(const std::string& fontFile, int width, int height, TextLayout layout)
    : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0 ||
        FT_New_Face(impl_->library, fontFile.c_str(), 0, &impl_->face) != 0)
        throw std::runtime_error("cannot load " + fontFile);
    // Code points are looked up directly, so the face needs its Unicode character map.
    FT_Select_Charmap(impl_->face, FT_ENCODING_UNICODE);
    impl_->fontFace = cairo_ft_font_face_create_for_ft_face(impl_->face, FT_LOAD_NO_HINTING);
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    impl_->width = width;
    impl_->height = height;
    // Comes last because it builds the scaled font from the font face.
    setLayout(layout);
}

CairoLinesReference::~CairoLinesReference() {
    // Released from user to used: the scaled font and font face rest on the FreeType face, and
    // that on its library.
    cairo_scaled_font_destroy(impl_->font);
    cairo_surface_destroy(impl_->surface);
    cairo_font_face_destroy(impl_->fontFace);
    FT_Done_Face(impl_->face);
    FT_Done_FreeType(impl_->library);
}

void CairoLinesReference::setLayout(const TextLayout& layout) {
    impl_->layout = layout;
    impl_->makeFont();
}

// The reference stays tied to this object, and the next draw() replaces the contents.
const std::vector<float>& CairoLinesReference::lineHeights() const {
    return impl_->heights;
}

double CairoLinesReference::draw(std::string_view utf8) {
    Impl& d = *impl_;
    const TextLayout& layout = d.layout;
    cairo_t* cr = cairo_create(d.surface);
    cairo_set_source_rgb(cr, 0x22 / 255.0, 0x22 / 255.0, 0x22 / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_scaled_font(cr, d.font);
    const float pitch = float(layout.lineHeight + layout.leading);

    d.heights.clear();
    double y = 0;
    std::size_t begin = 0;
    // The `<=` gives the empty line after a final newline its own entry: "a\n" yields two heights,
    // and an empty text one.
    while (begin <= utf8.size()) {
        std::size_t end = utf8.find('\n', begin);
        if (end == std::string_view::npos)
            end = utf8.size();
        std::string_view text = utf8.substr(begin, end - begin);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        // Every text starts with an empty prefix, hence the check for one first.
        const bool bullet = !layout.bulletPrefix.empty() && text.starts_with(layout.bulletPrefix);
        if (bullet)
            text.remove_prefix(layout.bulletPrefix.size());
        const double inset = bullet ? layout.bulletInset : 0;

        d.line.clear();
        for (std::size_t at = 0; at < text.size();)
            d.line.push_back(decode(text, at));
        d.wrap(float(layout.width - inset));
        // The project's sum and rounding of a label's height.
        float lineTop = 0;
        for (std::size_t row = 0; row < d.rowStarts.size(); ++row)
            lineTop += pitch;
        // The last row has no leading below it. Two rows of 15 with leading 2.5 sum to 35, less
        // 2.5 is 32.5, rounded up to 33.
        float height = std::ceil(lineTop - float(layout.leading));
        if (bullet)
            height = std::max(height, float(layout.bulletMinHeight));
        d.heights.push_back(height);

        // Lines below the image draw nothing but are still measured, so the heights and the total
        // cover the whole text. A row that starts above the bottom edge is drawn even if it is cut
        // off.
        for (std::size_t row = 0; row < d.rowStarts.size() && y + row * pitch < d.height; ++row) {
            const std::size_t to = row + 1 < d.rowStarts.size() ? d.rowStarts[row + 1] : d.line.size();
            d.drawRow(cr, d.rowStarts[row], to, layout.left + inset, y + row * pitch + layout.baseLine);
        }
        y += height;
        begin = end + 1;
    }
    cairo_destroy(cr);
    cairo_surface_flush(d.surface);
    return y;
}

}  // namespace qm::bench

/*
 * Opens scalable fonts through FreeType, reads their style and measures their glyphs through
 * Cairo. Both factories go through openFace, which pairs a Cairo font face with the FT_Face it
 * reads and ties the second's life to the first. glyphMetrics finds a scaled font for the size,
 * then a cached entry for each glyph, while metrics reads the FreeType face directly. Const
 * methods fill the mutable caches without a lock, so calls on one typeface must not run in
 * parallel.
 */
#include "ui/gfx/freetype_typeface.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/gfx/font_manager.h"

namespace qm::gfx {

// A FreeType face with what keeps it readable; freed by Cairo when its font face goes.
struct FreeTypeFace {
    FT_Face face = nullptr;
    std::shared_ptr<const std::string> bytes;

    // The body runs before bytes is released, so FreeType closes the face while the memory it
    // reads from still exists.
    ~FreeTypeFace() {
        if (face) {
            FT_Done_Face(face);
        }
    }
};

namespace {

// Cairo tells user data apart by the address of the key, so the value inside does not matter.
const cairo_user_data_key_t kFaceKey{};
// Scaled fonts kept per typeface; a label uses a handful of sizes.
constexpr std::size_t kMaxScaledFonts = 16;

// FreeType marks a missing OS/2 table with version 0xFFFF. Without the table the width stays
// normal and the weight is 700 or 400, by the bold flag alone.
FontStyle styleOf(FT_Face face) {
    FontStyle style;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF) {
        style.weight = std::clamp(int(os2->usWeightClass), 1, 1000);
        style.width = std::clamp(int(os2->usWidthClass), 1, 9);
    } else if (face->style_flags & FT_STYLE_FLAG_BOLD) {
        style.weight = FontStyle::kBoldWeight;
    }
    // Faces that call themselves italic count as italic even when they also set the oblique bit.
    constexpr FT_UShort kObliqueBit = 1 << 9;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC) {
        style.slant = FontStyle::Slant::Italic;
    } else if (os2 && os2->version != 0xFFFF && os2->version >= 4 && (os2->fsSelection & kObliqueBit)) {
        style.slant = FontStyle::Slant::Oblique;
    }
    return style;
}

}  // namespace

void FreeTypeTypeface::setTextOptions(cairo_font_options_t* options) {
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
}

std::pair<FreeTypeTypeface::CairoFace, FreeTypeFace*> FreeTypeTypeface::openFace(const Source& source,
                                                                                 bool embolden) {
    auto held = std::make_unique<FreeTypeFace>();
    // FreeType does not copy a memory font, so the holder shares ownership of the bytes for as
    // long as the face is open.
    held->bytes = source.bytes;
    FT_Library library = static_cast<FT_Library>(FontManager::freeTypeLibrary());
    const FT_Error error =
        source.bytes ? FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(source.bytes->data()),
                                          FT_Long(source.bytes->size()), source.index, &held->face)
                     : FT_New_Face(library, source.path.c_str(), source.index, &held->face);
    // Bitmap-only faces are refused, and so is a zero em size, which metrics divides by. Returning
    // here closes a face that did open, through held.
    if (error != 0 || !held->face || !FT_IS_SCALABLE(held->face) || held->face->units_per_EM == 0) {
        return {};
    }
    // Unicode first; FreeType picks it when the face has one, keep it explicit for symbol faces too.
    FT_Select_Charmap(held->face, FT_ENCODING_UNICODE);
    CairoFace face(cairo_ft_font_face_create_for_ft_face(held->face, FT_LOAD_NO_HINTING));
    if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS) {
        return {};
    }
    if (embolden) {
        cairo_ft_font_face_set_synthesize(face.get(), CAIRO_FT_SYNTHESIZE_BOLD);
    }
    FreeTypeFace* raw = held.get();
    // Cairo does not own the FT_Face; it runs this deleter when the font face is destroyed, but
    // not when the call itself fails, so held keeps ownership until success is known. On failure
    // the locals go in reverse order, face before held, and the FT_Face is closed last.
    if (cairo_font_face_set_user_data(face.get(), &kFaceKey, raw, [](void* p) {
            delete static_cast<FreeTypeFace*>(p);
        }) != CAIRO_STATUS_SUCCESS) {
        return {};
    }
    held.release();  // Cairo frees it with the font face.
    return {std::move(face), raw};
}

std::shared_ptr<const FreeTypeTypeface> FreeTypeTypeface::makeFromData(
    std::shared_ptr<const std::string> bytes, int index) {
    // Null bytes must stop here, as openFace would take them to mean a file and try the empty
    // path.
    if (!bytes || bytes->empty()) {
        return nullptr;
    }
    Source source{std::move(bytes), {}, index};
    auto [face, ft] = openFace(source, false);
    if (!face) {
        return nullptr;
    }
    return std::shared_ptr<const FreeTypeTypeface>(
        new FreeTypeTypeface(std::move(source), std::move(face), ft));
}

// The path is kept in the source because the first emboldened use opens the file again; if that
// fails, cairoFace falls back to the regular face.
std::shared_ptr<const FreeTypeTypeface> FreeTypeTypeface::makeFromFile(const std::string& path, int index) {
    Source source{nullptr, path, index};
    auto [face, ft] = openFace(source, false);
    if (!face) {
        return nullptr;
    }
    return std::shared_ptr<const FreeTypeTypeface>(
        new FreeTypeTypeface(std::move(source), std::move(face), ft));
}

FreeTypeTypeface::FreeTypeTypeface(Source source, CairoFace face, FreeTypeFace* ft)
    : source_(std::move(source)), face_(std::move(face)), ft_(ft), style_(styleOf(ft->face)) {}

FreeTypeTypeface::~FreeTypeTypeface() {
    // Scaled fonts hold the faces: release them first.
    scaled_.clear();
}

std::string FreeTypeTypeface::familyName() const {
    return ft_->face->family_name ? ft_->face->family_name : "";
}

// Characters below 0x10000 are cached in pages of 256: U+0416 is page 4, slot 22. A missing
// character is stored as glyph 0, not -1, so it is not looked up again. Higher characters go to
// FreeType on each call, and a glyph index above 0xFFFF counts as missing.
GlyphId FreeTypeTypeface::glyphForChar(char32_t c) const {
    const auto lookUp = [this](char32_t character) {
        const FT_UInt glyph = FT_Get_Char_Index(ft_->face, FT_ULong(character));
        return glyph <= 0xFFFF ? GlyphId(glyph) : GlyphId(0);
    };
    if (c >= 0x10000) {
        return lookUp(c);
    }
    std::unique_ptr<CharPage>& page = charPages_[c / kPageSize];
    if (!page) {
        page = std::make_unique<CharPage>();
        page->fill(-1);
    }
    std::int32_t& glyph = (*page)[c % kPageSize];
    if (glyph < 0) {
        glyph = lookUp(c);
    }
    return GlyphId(glyph);
}

cairo_font_face_t* FreeTypeTypeface::cairoFace(bool embolden) const {
    if (!embolden) {
        return face_.get();
    }
    if (!boldFace_) {
        // A face of its own: the synthesis flag belongs to the Cairo face, not to a scaled font.
        boldFace_ = openFace(source_, true).first;
        if (!boldFace_) {
            return face_.get();
        }
    }
    return boldFace_.get();
}

// Null when Cairo cannot make the font. The result points into scaled_, whose nodes stay put on
// insertion, but a later call with a new key may clear the whole map, so it must not be held
// across calls.
FreeTypeTypeface::Scaled* FreeTypeTypeface::scaledFont(float size, bool embolden) const {
    const auto key = std::make_pair(size, embolden);
    if (auto found = scaled_.find(key); found != scaled_.end()) {
        return &found->second;
    }
    if (scaled_.size() >= kMaxScaledFonts) {
        scaled_.clear();
    }
    cairo_matrix_t fontMatrix;
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    setTextOptions(options);
    ScaledFont made(cairo_scaled_font_create(cairoFace(embolden), &fontMatrix, &identity, options));
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(made.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    return &scaled_.emplace(key, Scaled{std::move(made), {}}).first->second;
}

// Glyph 300 lands in page 1, slot 44. The known flag, rather than a zero advance, tells a fresh
// entry, so glyphs without width are also measured just once. A blank glyph such as a space keeps
// its advance but gets the default Rect.
const FreeTypeTypeface::GlyphEntry& FreeTypeTypeface::glyphEntry(Scaled& scaled, GlyphId glyph) const {
    std::unique_ptr<GlyphPage>& page = scaled.pages[glyph / kPageSize];
    if (!page) {
        page = std::make_unique<GlyphPage>();
    }
    GlyphEntry& entry = (*page)[glyph % kPageSize];
    if (!entry.known) {
        cairo_text_extents_t extents{};
        cairo_glyph_t cairoGlyph{glyph, 0, 0};
        cairo_scaled_font_glyph_extents(scaled.font.get(), &cairoGlyph, 1, &extents);
        entry.advance = float(extents.x_advance);
        entry.bounds = extents.width > 0 && extents.height > 0
                           ? Rect::makeXYWH(float(extents.x_bearing), float(extents.y_bearing),
                                            float(extents.width), float(extents.height))
                           : Rect();
        entry.known = true;
    }
    return entry;
}

// An empty span means the caller does not want that value; otherwise it needs room for every
// glyph.
void FreeTypeTypeface::glyphMetrics(std::span<const GlyphId> glyphs, float size, bool embolden,
                                    std::span<float> advances, std::span<Rect> bounds) const {
    // The test also turns away NaN, which would break the ordering of the map's keys. With no
    // scaled font, every glyph gets the zero advance and default bounds of none.
    Scaled* scaled = size > 0 ? scaledFont(size, embolden) : nullptr;
    const GlyphEntry none;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const GlyphEntry& entry = scaled && glyphs[i] < 0x10000 ? glyphEntry(*scaled, glyphs[i]) : none;
        if (!advances.empty()) {
            advances[i] = entry.advance;
        }
        if (!bounds.empty()) {
            bounds[i] = entry.bounds;
        }
    }
}

// Font units grow upward, so the signs flip. With 1000 units per em, ascender 800, descender -200
// and height 1200, size 10 gives ascent -8, descent 2 and leading 2.
FontMetrics FreeTypeTypeface::metrics(float size) const {
    const FT_Face face = ft_->face;
    const float scale = size / float(face->units_per_EM);
    FontMetrics m;
    m.ascent = -float(face->ascender) * scale;
    m.descent = -float(face->descender) * scale;
    m.leading = float(face->height - face->ascender + face->descender) * scale;
    if (face->underline_thickness > 0) {
        m.underlineThickness = float(face->underline_thickness) * scale;
        m.underlinePosition = -float(face->underline_position) * scale;
        m.underlineValid = true;
    }
    return m;
}

}  // namespace qm::gfx

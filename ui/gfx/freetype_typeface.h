// A typeface on a FreeType face, drawn and measured through Cairo. Bytes given from memory are
// co-owned, so a typeface stays valid after whoever loaded them let them go. Main thread only.
#pragma once

#include <cairo.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ui/gfx/typeface.h"

namespace qm::gfx {

struct FreeTypeFace;

class FreeTypeTypeface final : public Typeface {
  public:
    // Null when FreeType cannot read a scalable face at index.
    static std::shared_ptr<const FreeTypeTypeface> makeFromData(std::shared_ptr<const std::string> bytes,
                                                                int index);
    static std::shared_ptr<const FreeTypeTypeface> makeFromFile(const std::string& path, int index);

    ~FreeTypeTypeface() override;

    std::string familyName() const override;
    FontStyle fontStyle() const override { return style_; }
    GlyphId glyphForChar(char32_t c) const override;
    void glyphMetrics(std::span<const GlyphId> glyphs, float size, bool embolden, std::span<float> advances,
                      std::span<Rect> bounds) const override;
    FontMetrics metrics(float size) const override;

    // The Cairo face to draw with; the emboldened one is a second face made on first use.
    cairo_font_face_t* cairoFace(bool embolden) const;
    // Hinting off, fractional advances, grey anti-aliasing: measuring and drawing agree.
    static void setTextOptions(cairo_font_options_t* options);

  private:
    struct Source {
        std::shared_ptr<const std::string> bytes;
        std::string path;
        int index = 0;
    };
    struct CairoFaceRelease {
        void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
    };
    struct ScaledFontRelease {
        void operator()(cairo_scaled_font_t* f) const { cairo_scaled_font_destroy(f); }
    };
    using CairoFace = std::unique_ptr<cairo_font_face_t, CairoFaceRelease>;
    using ScaledFont = std::unique_ptr<cairo_scaled_font_t, ScaledFontRelease>;

    // Text layout measures the same few glyphs over and over; Cairo's own lookup of each takes a
    // lock and a hash probe. Metrics are kept in pages of 256 glyphs, made on first use.
    static constexpr std::size_t kPageSize = 256;
    struct GlyphEntry {
        float advance = 0;
        Rect bounds;
        bool known = false;
    };
    using GlyphPage = std::array<GlyphEntry, kPageSize>;
    struct Scaled {
        ScaledFont font;
        std::array<std::unique_ptr<GlyphPage>, 0x10000 / kPageSize> pages;
    };
    // Characters of the basic plane to glyphs, -1 where not looked up yet.
    using CharPage = std::array<std::int32_t, kPageSize>;

    FreeTypeTypeface(Source source, CairoFace face, FreeTypeFace* ft);
    static std::pair<CairoFace, FreeTypeFace*> openFace(const Source& source, bool embolden);
    Scaled* scaledFont(float size, bool embolden) const;
    const GlyphEntry& glyphEntry(Scaled& scaled, GlyphId glyph) const;

    Source source_;
    CairoFace face_;
    // Owned by face_ (freed with it).
    FreeTypeFace* ft_;
    FontStyle style_;
    mutable CairoFace boldFace_;
    mutable std::map<std::pair<float, bool>, Scaled> scaled_;
    mutable std::array<std::unique_ptr<CharPage>, 0x10000 / kPageSize> charPages_;
};

}  // namespace qm::gfx

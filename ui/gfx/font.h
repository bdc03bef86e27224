// Font: a typeface at a size, with synthetic emboldening and subpixel positioning, measured with
// fractional advances. A font without a typeface uses the default system face. A character the
// typeface lacks comes from a fallback face of the font manager that has it; the default-ignorable
// characters (zero-width joiners and spaces, soft hyphen, variation selectors, byte-order mark and
// the others of their kind) take no room and draw nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/gfx/font_metrics.h"
#include "ui/gfx/rect.h"
#include "ui/gfx/typeface.h"

namespace qm::gfx {

class Font {
  public:
    static constexpr float kDefaultSize = 12;
    // A font's glyph is a glyph of its typeface (below 0x10000) or the fallback face number n's
    // glyph g as n << kFaceShift | g; kInvisibleGlyph stands for a default-ignorable character.
    static constexpr unsigned kFaceShift = 16;
    static constexpr GlyphId kInvisibleGlyph = 0xFFFFFFFF;

    Font() = default;
    explicit Font(std::shared_ptr<const Typeface> typeface, float size = kDefaultSize)
        : typeface_(std::move(typeface)) {
        setSize(size);
    }

    const std::shared_ptr<const Typeface>& typeface() const { return typeface_; }
    void setTypeface(std::shared_ptr<const Typeface> typeface) { typeface_ = std::move(typeface); }
    // The typeface, or the default system face when there is none.
    std::shared_ptr<const Typeface> typefaceOrDefault() const;

    float size() const { return size_; }
    // Negative and non-finite sizes are ignored.
    void setSize(float size);
    bool isEmbolden() const { return embolden_; }
    void setEmbolden(bool embolden) { embolden_ = embolden; }
    bool isSubpixel() const { return subpixel_; }
    void setSubpixel(bool subpixel) { subpixel_ = subpixel; }

    // One glyph per character, from the typeface's character map or a fallback face's; 0, the
    // typeface's missing glyph, when no face has the character.
    std::vector<GlyphId> textToGlyphs(std::u32string_view text) const;
    // The same into glyphs, which holds at least text.size() entries: no allocation.
    void textToGlyphs(std::u32string_view text, std::span<GlyphId> glyphs) const;
    // The face a glyph of textToGlyphs comes from: the typeface or a fallback face; null for an
    // invisible glyph. faceGlyph receives the glyph in that face.
    std::shared_ptr<const Typeface> faceOf(GlyphId glyph, GlyphId* faceGlyph = nullptr) const;
    // Advances and ink bounds of each glyph; either span may be empty.
    void getWidthsBounds(std::span<const GlyphId> glyphs, std::span<float> widths,
                         std::span<Rect> bounds) const;
    // The sum of the advances; bounds (when asked) receives the union of the glyphs' ink bounds placed
    // one after another from the origin, empty when nothing has ink.
    float measureText(std::u32string_view text, Rect* bounds = nullptr) const;
    FontMetrics getMetrics() const;

    bool operator==(const Font&) const = default;

  private:
    std::shared_ptr<const Typeface> typeface_;
    float size_ = kDefaultSize;
    bool embolden_ = false;
    bool subpixel_ = false;
};

}  // namespace qm::gfx

// Typeface: a font face that maps characters to glyphs through its character map (no shaping, no
// kerning) and measures glyphs at a size. The measuring seam of text layout: tests use a face whose
// glyphs all have the same advance and bounds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ui/gfx/font_metrics.h"
#include "ui/gfx/font_style.h"
#include "ui/gfx/rect.h"

namespace qm::gfx {

// A face's own glyphs lie below 0x10000; a font's glyphs also say which face drew them (Font).
using GlyphId = std::uint32_t;

class Typeface {
  public:
    virtual ~Typeface() = default;

    virtual std::string familyName() const = 0;
    virtual FontStyle fontStyle() const = 0;
    // The glyph of a character; 0, the face's missing-character glyph, when the map lacks it.
    virtual GlyphId glyphForChar(char32_t c) const = 0;
    // Horizontal advance and ink bounds (relative to the glyph's origin on the base line) of each
    // glyph at size; either span may be empty, otherwise it has the glyphs' count.
    virtual void glyphMetrics(std::span<const GlyphId> glyphs, float size, bool embolden,
                              std::span<float> advances, std::span<Rect> bounds) const = 0;
    virtual FontMetrics metrics(float size) const = 0;
};

}  // namespace qm::gfx

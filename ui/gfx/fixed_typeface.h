// A typeface whose every glyph has the same advance and ink box, for exact text-layout tests. Every
// character maps to glyph 1 except U+0000, which maps to the missing glyph 0. Drawn as filled boxes.
#pragma once

#include "ui/gfx/typeface.h"

namespace qm::gfx {

class FixedTypeface final : public Typeface {
  public:
    // Fractions of the size: advance, ascent above and descent below the base line.
    explicit FixedTypeface(float advance = 0.5f, float ascent = 0.75f, float descent = 0.25f)
        : advance_(advance), ascent_(ascent), descent_(descent) {}

    std::string familyName() const override { return "Fixed"; }
    FontStyle fontStyle() const override { return {}; }
    GlyphId glyphForChar(char32_t c) const override { return c == 0 ? 0 : 1; }
    void glyphMetrics(std::span<const GlyphId> glyphs, float size, bool embolden, std::span<float> advances,
                      std::span<Rect> bounds) const override;
    FontMetrics metrics(float size) const override;

  private:
    float advance_;
    float ascent_;
    float descent_;
};

}  // namespace qm::gfx

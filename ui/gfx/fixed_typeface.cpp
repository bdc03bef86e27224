/*
 * Computes glyph and font measures by scaling three stored fractions by the size, without looking
 * at the glyph ids.
 */
#include "ui/gfx/fixed_typeface.h"

namespace qm::gfx {

void FixedTypeface::glyphMetrics(std::span<const GlyphId> glyphs, float size, bool /*embolden*/,
                                 std::span<float> advances, std::span<Rect> bounds) const {
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (!advances.empty()) {
            advances[i] = advance_ * size;
        }
        if (!bounds.empty()) {
            // Y grows downwards, so the ascent is negated: the default fractions at size 20 give
            // the box 0, -15, 10, 5.
            bounds[i] = Rect::makeLTRB(0, -ascent_ * size, advance_ * size, descent_ * size);
        }
    }
}

FontMetrics FixedTypeface::metrics(float size) const {
    FontMetrics m;
    m.ascent = -ascent_ * size;
    m.descent = descent_ * size;
    m.underlineThickness = size / 20;
    m.underlinePosition = descent_ * size / 2;
    m.underlineValid = true;
    return m;
}

}  // namespace qm::gfx

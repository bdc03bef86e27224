#include "ui/gfx/font.h"

#include <cmath>

#include "ui/gfx/font_manager.h"

namespace qm::gfx {

std::shared_ptr<const Typeface> Font::typefaceOrDefault() const {
    return typeface_ ? typeface_ : FontManager::instance().defaultTypeface();
}

void Font::setSize(float size) {
    if (size >= 0 && std::isfinite(size)) {
        size_ = size;
    }
}

std::vector<GlyphId> Font::textToGlyphs(std::u32string_view text) const {
    std::vector<GlyphId> glyphs(text.size());
    const auto face = typefaceOrDefault();
    if (!face) {
        return glyphs;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        glyphs[i] = face->glyphForChar(text[i]);
    }
    return glyphs;
}

void Font::getWidthsBounds(std::span<const GlyphId> glyphs, std::span<float> widths,
                           std::span<Rect> bounds) const {
    const auto face = typefaceOrDefault();
    if (!face) {
        std::fill(widths.begin(), widths.end(), 0.0f);
        std::fill(bounds.begin(), bounds.end(), Rect());
        return;
    }
    face->glyphMetrics(glyphs, size_, embolden_, widths, bounds);
}

float Font::measureText(std::u32string_view text, Rect* bounds) const {
    const std::vector<GlyphId> glyphs = textToGlyphs(text);
    std::vector<float> widths(glyphs.size());
    std::vector<Rect> glyphBounds(bounds ? glyphs.size() : 0);
    getWidthsBounds(glyphs, widths, glyphBounds);
    float x = 0;
    Rect ink;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (bounds) {
            ink.join(glyphBounds[i].makeOffset(x, 0));
        }
        x += widths[i];
    }
    if (bounds) {
        *bounds = ink;
    }
    return x;
}

FontMetrics Font::getMetrics() const {
    const auto face = typefaceOrDefault();
    return face ? face->metrics(size_) : FontMetrics();
}

}  // namespace qm::gfx

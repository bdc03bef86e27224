#include "ui/gfx/font.h"

#include <algorithm>
#include <array>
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
    textToGlyphs(text, glyphs);
    return glyphs;
}

void Font::textToGlyphs(std::u32string_view text, std::span<GlyphId> glyphs) const {
    const auto face = typefaceOrDefault();
    for (std::size_t i = 0; i < text.size(); ++i) {
        glyphs[i] = face ? face->glyphForChar(text[i]) : GlyphId(0);
    }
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
    // Measured in pieces through fixed buffers: labels measure many short runs, and the sum and the
    // union come out the same as in one go.
    constexpr std::size_t kPiece = 64;
    std::array<GlyphId, kPiece> glyphs;
    std::array<float, kPiece> widths;
    std::array<Rect, kPiece> glyphBounds;
    float x = 0;
    Rect ink;
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, text.size() - at);
        textToGlyphs(text.substr(at, n), glyphs);
        getWidthsBounds(std::span<const GlyphId>(glyphs.data(), n), std::span<float>(widths.data(), n),
                        std::span<Rect>(glyphBounds.data(), bounds ? n : 0));
        for (std::size_t i = 0; i < n; ++i) {
            if (bounds) {
                ink.join(glyphBounds[i].makeOffset(x, 0));
            }
            x += widths[i];
        }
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

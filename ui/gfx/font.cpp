/*
 * Turns text into glyph ids that also carry the number of the face they come from, and measures
 * such glyphs. textToGlyphs packs the face number into the high bits, faceOf takes it out again,
 * and getWidthsBounds uses it to split the glyphs into runs of one face. measureText chains these
 * steps over short pieces of text. Fallback numbers belong to the font manager's current set, so
 * glyphs are to be used with the set that produced them.
 */
#include "ui/gfx/font.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sdk/src/common/util/blank_text.h"
#include "ui/gfx/font_manager.h"

namespace qm::gfx {

namespace {

constexpr GlyphId kFaceGlyphMask = (GlyphId(1) << Font::kFaceShift) - 1;

// Control characters and code points that are no characters are left to the missing glyph: no
// face would draw them, and asking the font set for each costs a search.
bool mayFallBack(char32_t c) {
    // Excluded are the control characters below 0x20 and from 0x7F to 0x9F, the surrogates, and
    // values past the last code point.
    return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
}

}  // namespace

std::shared_ptr<const Typeface> Font::typefaceOrDefault() const {
    return typeface_ ? typeface_ : FontManager::instance().defaultTypeface();
}

void Font::setSize(float size) {
    // A rejected size leaves the old one in force; in the constructor that is kDefaultSize.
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
        const char32_t c = text[i];
        // Tested before the face is asked, so such a character stays invisible even if the face
        // has a glyph for it.
        if (isDefaultIgnorable(c)) {
            glyphs[i] = kInvisibleGlyph;
            continue;
        }
        GlyphId glyph = face ? face->glyphForChar(c) : GlyphId(0);
        if (glyph == 0 && face && mayFallBack(c)) {
            const FontManager::Fallback fallback = FontManager::instance().fallbackFor(c, face->fontStyle());
            if (fallback.face != 0) {
                // Glyph 5 of fallback face 2 becomes 0x20005. Face numbers start at 1, so this
                // never falls among the typeface's own glyphs below 0x10000.
                glyph = fallback.face << kFaceShift | fallback.glyph;
            }
        }
        glyphs[i] = glyph;
    }
}

std::shared_ptr<const Typeface> Font::faceOf(GlyphId glyph, GlyphId* faceGlyph) const {
    if (faceGlyph) {
        *faceGlyph = glyph & kFaceGlyphMask;
    }
    // Checked before the shift, which would turn the invisible glyph into face number 0xFFFF and
    // look that up.
    if (glyph == kInvisibleGlyph) {
        return nullptr;
    }
    const GlyphId number = glyph >> kFaceShift;
    return number == 0 ? typefaceOrDefault() : FontManager::instance().fallbackFace(number);
}

void Font::getWidthsBounds(std::span<const GlyphId> glyphs, std::span<float> widths,
                           std::span<Rect> bounds) const {
    // Measured a run of glyphs of one face at a time; the glyphs of the typeface need no copy.
    constexpr std::size_t kPiece = 64;
    std::array<GlyphId, kPiece> local;
    std::size_t i = 0;
    while (i < glyphs.size()) {
        // The invisible glyph keeps its full value as the key of its run, so it cannot join a run
        // of a fallback face, whose number has 16 bits at most.
        const GlyphId number = glyphs[i] == kInvisibleGlyph ? kInvisibleGlyph : glyphs[i] >> kFaceShift;
        std::size_t end = i + 1;
        // Runs of the typeface are passed on straight from the input and may be any length. The
        // others are held to the size of local: 150 glyphs of one fallback face are measured as
        // 64, 64 and 22.
        const std::size_t limit = number == 0 ? glyphs.size() : std::min(glyphs.size(), i + kPiece);
        while (end < limit &&
               (glyphs[end] == kInvisibleGlyph ? kInvisibleGlyph : glyphs[end] >> kFaceShift) == number) {
            ++end;
        }
        const std::size_t n = end - i;
        // An empty span means the caller does not want these values. It is passed on as it is,
        // because subspan at i > 0 would reach past its end.
        const auto runWidths = widths.empty() ? widths : widths.subspan(i, n);
        const auto runBounds = bounds.empty() ? bounds : bounds.subspan(i, n);
        const auto face = faceOf(glyphs[i]);
        // Besides invisible glyphs this covers a number the font manager does not know and a
        // system without a default face; all take no room.
        if (!face) {
            std::fill(runWidths.begin(), runWidths.end(), 0.0f);
            std::fill(runBounds.begin(), runBounds.end(), Rect());
        } else if (number == 0) {
            face->glyphMetrics(glyphs.subspan(i, n), size_, embolden_, runWidths, runBounds);
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                local[k] = glyphs[i + k] & kFaceGlyphMask;
            }
            face->glyphMetrics(std::span<const GlyphId>(local.data(), n), size_, embolden_, runWidths,
                               runBounds);
        }
        i = end;
    }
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
        // Without bounds the span has length 0, which makes getWidthsBounds skip the ink boxes.
        getWidthsBounds(std::span<const GlyphId>(glyphs.data(), n), std::span<float>(widths.data(), n),
                        std::span<Rect>(glyphBounds.data(), bounds ? n : 0));
        for (std::size_t i = 0; i < n; ++i) {
            if (bounds) {
                // The box is placed at the pen position before this glyph's width is added: widths
                // of 6 and 7 put the second box at 6 and return 13.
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

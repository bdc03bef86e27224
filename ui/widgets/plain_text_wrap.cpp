#include "ui/widgets/plain_text_wrap.h"

#include <algorithm>
#include <span>
#include <string>

namespace qm {

void PlainTextWrap::setFont(const gfx::Font& font) {
    if (font == font_) {
        return;
    }
    font_ = font;
    ascii_ = {};
    others_.clear();
}

const PlainTextWrap::Glyph& PlainTextWrap::glyph(wchar_t character) {
    Glyph& slot =
        std::size_t(character) < ascii_.size() ? ascii_[std::size_t(character)] : others_[character];
    if (!slot.known) {
        const char32_t text[1] = {char32_t(character)};
        gfx::GlyphId id{};
        font_.textToGlyphs(std::u32string_view(text, 1), std::span<gfx::GlyphId>(&id, 1));
        gfx::Rect bounds;
        font_.getWidthsBounds(std::span<const gfx::GlyphId>(&id, 1), std::span<float>(&slot.advance, 1),
                              std::span<gfx::Rect>(&bounds, 1));
        slot.right = bounds.right;
        slot.known = true;
    }
    return slot;
}

std::size_t PlainTextWrap::fit(const wchar_t* characters, std::size_t count, float width) {
    // The label's walk, step for step, so that the float sums and comparisons come out the same.
    float sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Glyph& g = glyph(characters[i]);
        if (g.right + sum > width) {
            return i >= 2 ? i - 1 : 0;
        }
        sum += g.advance;
    }
    return count;
}

float PlainTextWrap::advance(std::wstring_view text) {
    float sum = 0;
    for (const wchar_t c : text) {
        sum += glyph(c).advance;
    }
    return sum;
}

int PlainTextWrap::lineCount(std::wstring_view paragraph, float available) {
    // One piece holding it all: the pieces' walk asks for no more once told none are left.
    return lineCount(
        [paragraph](std::wstring& into) {
            into.append(paragraph);
            return false;
        },
        available);
}

int PlainTextWrap::lineCount(const Pieces& next, float available) {
    held_.clear();
    bool more = true;
    while (more && held_.empty()) {
        more = next(held_);
    }
    if (available <= 0 || held_.empty()) {
        return 1;
    }
    // The walk on the characters from the row's start; the text's end is known only once the pieces
    // have run out.
    int lines = 1;
    std::size_t start = 0;
    for (;;) {
        std::size_t fitted = fit(held_.data() + start, held_.size() - start, available);
        while (more && fitted == held_.size() - start) {
            held_.erase(0, start);
            start = 0;
            more = next(held_);
            fitted = fit(held_.data(), held_.size(), available);
        }
        std::size_t n = fitted;
        if (n < held_.size() - start) {
            // A character did not fit: back to the last word break at or before it that follows
            // the line's indent, as the label does.
            std::size_t indentEnd = start;
            while (indentEnd < start + n && held_[indentEnd] == L' ') {
                ++indentEnd;
            }
            for (std::size_t j = start + n; j > indentEnd; --j) {
                if (held_[j] == L' ') {
                    n = j - start + 1;
                    break;
                }
            }
            n = std::max<std::size_t>(n, 1);
            // Whether anything follows the row: the next piece says, when the row takes all held.
            while (more && n >= held_.size() - start) {
                more = next(held_);
            }
            if (n < held_.size() - start) {
                ++lines;
            }
        }
        start += n;
        if (start >= held_.size()) {
            held_.clear();
            start = 0;
            while (more && held_.empty()) {
                more = next(held_);
            }
            if (held_.empty()) {
                return lines;
            }
        }
    }
}

}  // namespace qm

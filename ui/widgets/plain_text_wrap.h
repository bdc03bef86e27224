// PlainTextWrap: how many lines a word-wrapped label breaks one paragraph of plain text into, found
// without laying the label out. Each character's advance and ink edge are measured once per font, so
// a long text of many lines is measured at the cost of a table look-up per character.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/gfx/font.h"

namespace qm {

class PlainTextWrap {
  public:
    // Forgets what was measured when the font differs from the last one.
    void setFont(const gfx::Font& font);

    // The same count as Label::fitCharacters.
    std::size_t fit(const wchar_t* characters, std::size_t count, float width);

    // The sum of the characters' advances.
    float advance(std::wstring_view text);

    // The lines of a label's word wrap for one paragraph (no line feed) shown as one plain span, in
    // `available` points between the paddings: one when there is no room at all, as the label does
    // before its box arrives.
    int lineCount(std::wstring_view paragraph, float available);

    // Appends the paragraph's next characters to its argument; false once none are left after them.
    using Pieces = std::function<bool(std::wstring&)>;
    // The same count for a paragraph handed over in pieces: only the characters of the row being
    // fitted are held, so a very long paragraph is never widened whole.
    int lineCount(const Pieces& next, float available);

  private:
    struct Glyph {
        float advance = 0;
        float right = 0;
        bool known = false;
    };

    const Glyph& glyph(wchar_t character);

    gfx::Font font_;
    std::array<Glyph, 128> ascii_{};
    std::unordered_map<wchar_t, Glyph> others_;
    // The pieces' characters from the row being fitted on.
    std::wstring held_;
};

}  // namespace qm

// What draws no name: Unicode's White_Space and Default_Ignorable_Code_Point sets, U+2800 BRAILLE
// PATTERN BLANK (an empty cell that belongs to neither) and the combining marks, which have no base
// character to sit on when nothing else is there. A name made only of such characters reads as no
// name at all, and a renderer without shaping shows the ignorable ones as nothing.
#pragma once

#include <string_view>

namespace qm {

// Unicode's Default_Ignorable_Code_Point property: format controls, variation selectors, fillers.
bool isDefaultIgnorable(char32_t c) noexcept;

// Unicode's White_Space property.
bool isWhiteSpace(char32_t c) noexcept;

// Unicode's combining marks: General_Category Mn, Mc and Me.
bool isCombiningMark(char32_t c) noexcept;

// True when the text is empty or holds only white space, default-ignorable characters, combining
// marks and U+2800: it draws no base character.
bool isBlankText(std::wstring_view text) noexcept;

}  // namespace qm

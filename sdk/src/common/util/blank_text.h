// What draws nothing: Unicode's White_Space and Default_Ignorable_Code_Point sets, and U+2800
// BRAILLE PATTERN BLANK, an empty cell that belongs to neither. A name made only of such characters
// reads as no name at all, and a renderer without shaping shows the ignorable ones as nothing.
#pragma once

#include <string_view>

namespace qm {

// Unicode's Default_Ignorable_Code_Point property: format controls, variation selectors, fillers.
bool isDefaultIgnorable(char32_t c) noexcept;

// Unicode's White_Space property.
bool isWhiteSpace(char32_t c) noexcept;

// True when the text is empty or holds only white space, default-ignorable characters and U+2800.
bool isBlankText(std::wstring_view text) noexcept;

}  // namespace qm

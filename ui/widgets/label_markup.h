// Outside text (names, paths, versions, server messages) put into a label's mark-up: escaped, it
// is shown as written and can form no span, link or style, nor end one it stands in.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// Makes the character after it plain text when that is '[', '|', ']' or the escape itself. A
// word joiner: it takes no room where mark-up is off and the escape is shown as it is.
inline constexpr wchar_t kMarkupEscape = L'\u2060';

// Whether the escape applies to c.
constexpr bool isMarkupSpecial(wchar_t c) {
    return c == L'[' || c == L'|' || c == L']' || c == kMarkupEscape;
}

// The text with every mark-up character escaped: a label with mark-up on shows exactly the text.
std::wstring escapeMarkup(std::wstring_view text);

// The text for a single line: line feeds (a carriage return before one included), carriage
// returns, tabs and the other line and paragraph separators each become one space.
std::wstring oneLineText(std::wstring_view text);

}  // namespace qm

// Text made safe for one log line: control characters (a line feed that would start a forged line,
// an escape sequence for the terminal) are written as visible escapes. The escapes hold no control
// character and "\" is left as it is, so escaping twice changes nothing.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// What may not stand raw in one line: the C0 and C1 control characters and DEL, the line and
// paragraph separators, and the bidirectional controls (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069), which reorder the rest of the line in a viewer that handles right-to-left text.
bool isLineControl(wchar_t c) noexcept;

// "\n", "\r" and "\t" for those three, "\u{XX}" (hexadecimal code point) for every other
// isLineControl character; everything else unchanged.
std::wstring escapeControlCharacters(std::wstring_view text);

}  // namespace qm

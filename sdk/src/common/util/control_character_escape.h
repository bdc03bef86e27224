// Text made safe for one log line: control characters (a line feed that would start a forged line,
// an escape sequence for the terminal) are written as visible escapes. The escapes hold no control
// character and "\" is left as it is, so escaping twice changes nothing.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// "\n", "\r" and "\t" for those three, "\u{XX}" (hexadecimal code point) for every other C0 or C1
// control character and DEL, and the line and paragraph separators; everything else unchanged.
std::wstring escapeControlCharacters(std::wstring_view text);

}  // namespace qm

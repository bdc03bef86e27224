// wellFormedUtf8: makes bytes that should be UTF-8 well-formed without widening the whole text, so a
// large text (a log) stays as compact as its file.
#pragma once

#include <string>

namespace qm {

// Every maximal ill-formed subsequence becomes U+FFFD, as wideToUtf8(utf8ToWide(bytes)) would give.
std::string wellFormedUtf8(std::string bytes);

// The same in place, for the bytes of text from `from` on. Well-formed text, ASCII or not, is left
// where it is: only the part from the first ill-formed sequence on is rebuilt.
void makeWellFormedUtf8(std::string& text, std::size_t from = 0);

}  // namespace qm

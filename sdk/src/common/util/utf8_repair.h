// makeWellFormedUtf8: makes bytes that should be UTF-8 well-formed without widening the whole text,
// so a large text (a log) stays as compact as its file.
#pragma once

#include <cstddef>
#include <string>

namespace qm {

// Makes the bytes of text from `from` on well-formed UTF-8 in place: every maximal ill-formed
// subsequence becomes U+FFFD, as wideToUtf8(utf8ToWide(bytes)) would give. Well-formed text, ASCII
// or not, is left where it is: only the part from the first ill-formed sequence on is rebuilt.
// `from` may be at most text.size() (then nothing is repaired); past it, std::out_of_range is thrown
// and the text is left as it was.
void makeWellFormedUtf8(std::string& text, std::size_t from = 0);

}  // namespace qm

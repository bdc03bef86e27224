// wellFormedUtf8: makes bytes that should be UTF-8 well-formed without widening the whole text, so a
// large text (a log) stays as compact as its file.
#pragma once

#include <string>

namespace qm {

// Every maximal ill-formed subsequence becomes U+FFFD, as wideToUtf8(utf8ToWide(bytes)) would give.
std::string wellFormedUtf8(std::string bytes);

}  // namespace qm

// Conversions between wide text (one Unicode scalar value per wchar_t) and the byte encodings that
// files, pipes and the network carry: UTF-8 and ISO Latin-1.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// The replacement character used for input that is not well-formed.
inline constexpr wchar_t kReplacementCharacter = 0xFFFD;

// Decodes UTF-8. Total: every maximal ill-formed subsequence (stray continuation bytes, overlong
// forms, encoded surrogates, values above U+10FFFF, truncated sequences) becomes one U+FFFD.
std::wstring utf8ToWide(std::string_view utf8);

// Encodes wide text as UTF-8. Code units that are not Unicode scalar values (surrogates, values
// above U+10FFFF) are written as U+FFFD.
std::string wideToUtf8(std::wstring_view text);

// Each byte becomes the code point of the same value.
std::wstring latin1ToWide(std::string_view latin1);

}  // namespace qm

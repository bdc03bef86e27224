// Lossless conversions between a path's bytes and wide text. Paths on Linux are bytes, not always
// UTF-8; an edit box holds wide text. Well-formed UTF-8 decodes as usual and every byte that is not
// part of a well-formed sequence becomes the escape code point U+DC00 + byte (a lone low surrogate,
// which no decoded text holds), so text made from a path gives back exactly its bytes.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// Bytes to text; total, and wideToPathBytes(pathBytesToWide(b)) == b for every b.
std::wstring pathBytesToWide(std::string_view bytes);

// Text to bytes: escape code points U+DC80..U+DCFF give their byte back, every other scalar value
// its UTF-8 form; other code units that are not scalar values are written as U+FFFD.
std::string wideToPathBytes(std::wstring_view text);

// The length of the well-formed UTF-8 sequence (no overlong form, surrogate or value past U+10FFFF)
// at the start of bytes, which must not be empty; 0 when there is none.
std::size_t wellFormedLength(std::string_view bytes);

// The same pair over the path's native (byte) form.
std::wstring pathToWide(const boost::filesystem::path& path);
boost::filesystem::path wideToPath(std::wstring_view text);

}  // namespace qm

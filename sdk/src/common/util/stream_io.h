// Reading and writing text on byte streams: UTF-8 lines and length-prefixed string records
// (4-byte little-endian byte count, then the UTF-8 bytes).
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace qm {

// The cap applied by readDataFromStream when its caller passes maxLength 0 ("no explicit limit"):
// a length field read from outside must never make us allocate without bound.
inline constexpr std::uint32_t kDefaultMaxRecordLength = 16u * 1024u * 1024u;

// Reads bytes up to the next CR, LF or end of stream, then skips every CR and LF that follows;
// returns the bytes decoded from UTF-8.
std::wstring readLine(std::istream& in);

// Writes the UTF-8 form of text followed by one line feed.
void writeLine(std::ostream& out, std::wstring_view text);

// Reads a 4-byte little-endian length n (missing bytes count as 0), then n bytes. Throws
// std::runtime_error("readDataFromStream: Data longer than maxLength") when n exceeds maxLength
// (kDefaultMaxRecordLength when maxLength is 0) before allocating or reading anything more. A stream
// that ends early leaves the rest of the result zero; the caller sees the short read in the stream
// state.
std::string readDataFromStream(std::istream& in, std::uint32_t maxLength);

// Writes the string record of text: the byte count of its UTF-8 form, then those bytes.
void writeStringRecord(std::wstring_view text, std::ostream& out);

// readDataFromStream, decoded from UTF-8.
std::wstring readStringRecord(std::istream& in, std::uint32_t maxLength);

// Appends the wide form of a UTF-8 text (exception messages, paths) to a wide stream.
void writeUtf8AsWide(std::wostream& out, std::string_view utf8);

}  // namespace qm

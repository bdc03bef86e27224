// JsonGrammar: the JSON that the catalogue is written in, as Boost's property-tree reader accepts it
// (the reader the other JSON files go through): its error texts and lines, its string escapes and
// numbers. The fast catalogue reader takes its texts from here so that both agree byte for byte.
#pragma once

#include <boost/property_tree/json_parser/error.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Containers open at once, at most. Deeper text is refused as "nesting too deep": a reader that
// recursed per level would run out of stack on it.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The text without its first three bytes when it begins with the byte 0xEF (a byte order mark, or
// what stands in its place).
std::string_view withoutByteOrderMark(std::string_view text);

// The first place where text (byte order mark included) stops being one JSON value, reported as
// the property-tree reader reports it ("<unspecified file>(<line>): <what>"); nothing for good JSON.
// Stricter than that reader in two ways: UTF-8 must be well-formed (overlong forms, surrogates and
// values above U+10FFFF are "invalid code sequence"), and nesting is bounded by kMaxJsonDepth.
std::optional<boost::property_tree::json_parser::json_parser_error> findJsonSyntaxError(
    std::string_view text);

// Reads the string whose text starts at begin (after its opening quote) up to its closing quote,
// which must lie before end. Returns the end of the string (after the quote) and sets content to
// its text: a view into the input when the string holds no escape, else the decoded text, kept in
// scratch. Null when the string is not well-formed (no closing quote, a control character, a bad
// escape or a lone surrogate): a plain pointer, which comes back in a register where an optional
// would come back through memory.
const char* readJsonString(const char* begin, const char* end, std::string_view& content,
                           std::string& scratch);

// Whether text is exactly one JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view text);

// The text of the well-formed JSON value that starts at begin (no leading white space), ending
// before end at the latest.
std::string_view jsonValueText(const char* begin, const char* end);

}  // namespace qm

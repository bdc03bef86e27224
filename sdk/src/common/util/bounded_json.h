// Reading the small JSON files and answers (configuration, session, settings, theme, server
// answers) into a property tree. The property-tree reader recurses once per nesting level, so a
// document nested deeper than any of these files ever is would exhaust the stack: such text is
// refused before the reader runs, with the reader's own kind of error.
#pragma once

#include <boost/property_tree/ptree.hpp>
#include <cstddef>
#include <string_view>

namespace qm {

// Arrays and objects open at once, at most, in a document read by readBoundedJson.
inline constexpr std::size_t kMaxTreeJsonDepth = 64;

// The line (from 1) at which text opens its (maxDepth + 1)th nested array or object, brackets in
// strings not counted; 0 when it never nests that deep.
std::size_t lineBeyondJsonDepth(std::string_view text, std::size_t maxDepth);

// The property tree of text. Throws the reader's json_parser_error for text that is not JSON, and
// one with the message "nesting too deep" (file "<unspecified file>" and the line, as the reader
// names a stream) for text nested deeper than kMaxTreeJsonDepth.
boost::property_tree::ptree readBoundedJson(std::string_view text);

}  // namespace qm

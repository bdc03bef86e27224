/*
 * Measures nesting in one flat pass, without recursion, and lets Boost parse only text that
 * passed.
 */
#include "sdk/src/common/util/bounded_json.h"

#include <boost/property_tree/json_parser.hpp>
#include <sstream>
#include <string>

namespace qm {

std::size_t lineBeyondJsonDepth(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    std::size_t line = 1;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (c == '\n')
            ++line;
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With maxDepth 2, "[[[" returns at the third bracket.
            if (++depth > maxDepth)
                return line;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket at depth 0 is ignored, as the unsigned counter would wrap;
            // the reader judges such text.
            --depth;
        }
    }
    return 0;
}

boost::property_tree::ptree readBoundedJson(std::string_view text) {
    if (const std::size_t line = lineBeyondJsonDepth(text, kMaxTreeJsonDepth); line != 0)
        throw boost::property_tree::json_parser::json_parser_error("nesting too deep", "", line);
    std::istringstream in{std::string(text)};
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}

}  // namespace qm

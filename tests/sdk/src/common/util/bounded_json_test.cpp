/*
 * Tests the depth limit that keeps deeply nested text away from the recursive JSON reader.
 * lineBeyondJsonDepth finds the line of the first bracket past a given depth, and readBoundedJson
 * refuses such text with the reader's own exception type, so callers have one error to catch.
 */
#include "sdk/src/common/util/bounded_json.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser/error.hpp>
#include <string>

namespace qm {
namespace {

TEST(LineBeyondJsonDepth, CountsOnlyBracketsOutsideStrings) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t maxDepth;
        // Line of the first opening bracket beyond maxDepth, counted from 1; 0 if the limit is
        // kept.
        std::size_t line;
    };
    const Case cases[] = {
        {"exactly at the limit", "[[{}]]", 3, 0},
        {"one beyond the limit", "[[{[]}]]", 3, 1},
        {"closed levels free their place", "[[]][[]][[]]", 2, 0},
        {"brackets in strings", R"(["[[[[", "{{{{"])", 1, 0},
        {"an escaped quote does not end the string", R"(["\"[[[["])", 1, 0},
        {"an escaped backslash does", R"(["\\", [[]]])", 2, 1},
        {"the line of the opening bracket", "{\n\"a\":\n[\n[", 2, 4},
        {"stray closers do not make room", "]]]][[", 1, 1},
    };
    // In "]]]][[" with limit 1 the depth must stay at 0 through the closers. Counted down to -4,
    // it would end at -2 and the second opener would pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lineBeyondJsonDepth(c.text, c.maxDepth), c.line);
    }
}

TEST(ReadBoundedJson, ReadsTheDocumentOrThrowsTheReadersError) {
    EXPECT_EQ(readBoundedJson(R"({"a": {"b": "c"}})").get<std::string>("a.b"), "c");
    const std::string atLimit = std::string(kMaxTreeJsonDepth, '[') + std::string(kMaxTreeJsonDepth, ']');
    EXPECT_NO_THROW(readBoundedJson(atLimit));

    struct Case {
        const char* name;
        std::string text;
        std::string what;
    };
    const Case cases[] = {
        {"one level too deep", "[" + atLimit + "]", "<unspecified file>(1): nesting too deep"},
        // Far past what the recursive reader survives; refused before it runs.
        {"a megabyte of brackets", "\n" + std::string(1 << 20, '['),
         "<unspecified file>(2): nesting too deep"},
        {"not JSON", "{\"a\": ", "<unspecified file>(1): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readBoundedJson(c.text);
            ADD_FAILURE() << "no error";
        } catch (const boost::property_tree::json_parser::json_parser_error& e) {
            // Compares the beginning only, so the reader's own wording after the position may
            // vary.
            EXPECT_EQ(std::string(e.what()).rfind(c.what, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace qm

#include "engine/json_grammar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {
namespace {

struct StringRead {
    std::optional<std::size_t> consumed;  // bytes up to and including the closing quote
    std::string content;
};

// Reads the string whose text starts the input, the input alone in a block of its own size, so
// that a read past its end is seen by AddressSanitizer.
StringRead readString(const std::string& input) {
    const std::vector<char> block(input.begin(), input.end());
    std::string_view content;
    std::string scratch;
    const char* const stop = readJsonString(block.data(), block.data() + block.size(), content, scratch);
    StringRead read;
    if (stop != nullptr) {
        read.consumed = static_cast<std::size_t>(stop - block.data());
        read.content = std::string(content);
    }
    return read;
}

TEST(JsonGrammarTest, FindsTheClosingQuoteWhereverItFallsInTheText) {
    // Each length puts the quote at another place within and across the blocks scanned at once,
    // and the input ends at another distance after it.
    for (std::size_t length = 0; length <= 40; ++length) {
        for (const std::string& after : {std::string(), std::string(","), std::string(" , \"b\": 1}\n")}) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i) {
                // Bytes next to the ones that stop a plain string: ! # [ ] space, and UTF-8.
                static const std::string kNeighbours =
                    "!#[] ~\x7F"
                    "\xC3\xA9";
                text.push_back(kNeighbours[i % kNeighbours.size()]);
            }
            const StringRead read = readString(text + "\"" + after);
            ASSERT_TRUE(read.consumed) << length;
            EXPECT_EQ(*read.consumed, length + 1) << length;
            EXPECT_EQ(read.content, text) << length;
        }
    }
}

TEST(JsonGrammarTest, EscapesAndControlCharactersAnywhereInTheTextAreSeen) {
    for (std::size_t at = 0; at <= 20; ++at) {
        const std::string before(at, 'x');
        const std::string tail = std::string(20 - at, 'y') + "\"";

        const StringRead escaped = readString(before + "\\n" + tail + "\x01\x01");
        ASSERT_TRUE(escaped.consumed) << at;
        EXPECT_EQ(escaped.content, before + "\n" + std::string(20 - at, 'y')) << at;

        const StringRead quoted = readString(before + "\\\"" + tail);
        EXPECT_EQ(quoted.content, before + "\"" + std::string(20 - at, 'y')) << at;

        for (const char control : {'\x00', '\x01', '\t', '\n', '\x1F'}) {
            EXPECT_FALSE(readString(before + std::string(1, control) + tail).consumed)
                << at << " " << static_cast<int>(control);
        }
    }
}

TEST(JsonGrammarTest, AStringWithoutItsClosingQuoteIsRefused) {
    const std::string cases[] = {"",        "abc",    std::string(17, 'a'), "abc\\",
                                 "abc\\\"", "\\u00e", "\\ud83c\\udf"};
    for (const std::string& text : cases) {
        EXPECT_FALSE(readString(text).consumed) << text;
    }
}

TEST(JsonGrammarTest, UnicodeEscapesBecomeUtf8) {
    struct Case {
        std::string text;
        std::string content;  // empty with consumed false: refused
        bool read;
    };
    const Case cases[] = {
        {R"(f\u00fcr")", "f\xC3\xBCr", true},
        {R"(\u20ac\u0041")",
         "\xE2\x82\xAC"
         "A",
         true},
        {R"(\ud83c\udfb9")", "\xF0\x9F\x8E\xB9", true},
        {R"(\/\b\f\r\t\\")", "/\b\f\r\t\\", true},
        {R"(\udc00")", "", false},
        {R"(\ud83cx")", "", false},
        {R"(\ud83c\u0041")", "", false},
        {R"(\x")", "", false},
        {R"(\u12g4")", "", false},
    };
    for (const Case& c : cases) {
        const StringRead read = readString(c.text);
        EXPECT_EQ(read.consumed.has_value(), c.read) << c.text;
        EXPECT_EQ(read.content, c.content) << c.text;
    }
}

TEST(JsonGrammarTest, AValuesTextEndsAtItsOwnClosingBracketWhateverItsStringsHold) {
    struct Case {
        std::string text;
        std::size_t length;  // of the value's text
    };
    const std::string braces(5000, '}');
    const Case cases[] = {
        {R"({"a": "}}]"}, 1)", 12},
        {R"({"a": "\"}"}, 1)", 12},
        {R"({"a": "\\"}, 1)", 11},
        {R"({"a": "\\\"}\\"}, 1)", 16},
        {R"(["x\\\\", {"b": ["]"]}] 2)", 23},
        {"{\"n\": \"" + braces + "\\\"" + braces + "\"} ,{}", 10011},
        {R"("a\"b" 1)", 6},
        {R"({"open": "}}})", 13},  // no closing quote: to the end
        {R"({"open": "\)", 11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonValueText(c.text.data(), c.text.data() + c.text.size()).size(), c.length) << c.text;
    }
}
}  // namespace
}  // namespace qm

/*
 * Checks the conversion between the bytes of a path and wide text in both directions. Well-formed
 * UTF-8 becomes its code points, and a byte that cannot be decoded becomes one escape unit of its
 * own, so bytes turned into text and back come out unchanged. A table, a run of random strings and
 * a boost path hold the code to that. The other way round is lossy for text that is neither a
 * character nor an escape.
 */
#include "sdk/src/common/util/path_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

// Byte 0xE9 gives 0xDCE9. Bytes from 0x80 up land among the low surrogates, which well-formed
// UTF-8 never decodes to, so an escape cannot be mistaken for a real character.
wchar_t escape(unsigned char byte) {
    return static_cast<wchar_t>(0xDC00 + byte);
}

TEST(PathText, DecodesWellFormedTextAndEscapesEveryOtherByte) {
    struct Case {
        std::string bytes;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {"", L""},
        {"/Library/Audio", L"/Library/Audio"},
        {"caf\xC3\xA9/\xF0\x9F\x8E\xB9", L"caf\u00E9/\U0001F3B9"},
        // Latin-1 bytes of a name written by another system.
        {"/tmp/caf\xE9", std::wstring(L"/tmp/caf") + escape(0xE9)},
        // Each byte of a broken sequence on its own; the byte that broke it starts afresh.
        {"\xE2\x82"
         "A",
         std::wstring{escape(0xE2), escape(0x82), L'A'}},
        {"\xE2\x82\xC3\xA9", std::wstring{escape(0xE2), escape(0x82), L'\u00E9'}},
        // Overlong, encoded surrogate, above U+10FFFF, stray continuation.
        {"\xC0\xAF", std::wstring{escape(0xC0), escape(0xAF)}},
        {"\xED\xA0\x80", std::wstring{escape(0xED), escape(0xA0), escape(0x80)}},
        {"\xF4\x90\x80\x80", std::wstring{escape(0xF4), escape(0x90), escape(0x80), escape(0x80)}},
        {"\x80", std::wstring{escape(0x80)}},
        // Truncated at the end.
        {"a\xF0\x9F\x8E", std::wstring{L'a', escape(0xF0), escape(0x9F), escape(0x8E)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(pathBytesToWide(c.bytes), c.text);
        // The same row backwards: escapes have to collapse into the single bytes they came from.
        EXPECT_EQ(wideToPathBytes(c.text), c.bytes);
    }
}

TEST(PathText, RandomBytesRoundTripExactly) {
    // The fixed seed repeats the same strings on each run, so a reported round number can be
    // reproduced.
    std::mt19937 random(27);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 5000; ++round) {
        std::string bytes(std::size_t(length(random)), '\0');
        for (char& b : bytes) {
            // Mostly high bytes, so that well-formed and broken sequences both occur often.
            const int v = byte(random);
            // Values below 64 stay ASCII, about a quarter of them; the rest get the top bit, so 65
            // becomes 0xC1 and 200 stays 0xC8.
            b = static_cast<char>(v < 64 ? v : 0x80 | (v & 0x7F));
        }
        ASSERT_EQ(wideToPathBytes(pathBytesToWide(bytes)), bytes) << round;
    }
}

TEST(PathText, TextThatIsNoEscapeAndNoScalarValueBecomesTheReplacementCharacter) {
    // A lone high surrogate, an escape for 0x7F, which as ASCII is never escaped, and the first
    // value past U+10FFFF. Each becomes the three bytes EF BF BD.
    const std::wstring text{L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDC7F),
                            static_cast<wchar_t>(0x110000), L'b'};
    EXPECT_EQ(wideToPathBytes(text),
              "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
}

TEST(PathText, PathsKeepTheirBytes) {
    const boost::filesystem::path path("/home/user/Pl\xFCg-Ins/caf\xC3\xA9");
    const std::wstring text = pathToWide(path);
    EXPECT_EQ(text, std::wstring(L"/home/user/Pl") + escape(0xFC) + L"g-Ins/caf\u00E9");
    EXPECT_EQ(wideToPath(text).native(), path.native());
}

}  // namespace
}  // namespace qm

/*
 * Checks the conversions between UTF-8 and wide text, the Latin-1 decoder and the in-place UTF-8
 * repair. One wchar_t holds one whole code point here, up to 0x10FFFF, so no surrogate pairs
 * occur. Ill-formed input is not an error: it turns into replacement characters, and the tests fix
 * how many. The boundary tables are backed by exhaustive and random runs, and the repair is
 * compared with decoding and encoding again, so a change to the decoder's replacement rule has to
 * be matched in the repair.
 */
#include "sdk/src/common/util/utf.h"
#include "sdk/src/common/util/utf8_repair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {
namespace {

constexpr wchar_t R = kReplacementCharacter;

// The bytes live in a heap block of exactly their size, so the sanitizer reports any read past the
// end (a std::string would hide one behind its terminator).
std::wstring decodeExact(const std::string& bytes) {
    // An empty string gives a block of length zero: the pointer is not null, yet not even one byte
    // may be read through it.
    const auto block = std::make_unique<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    return utf8ToWide(std::string_view(block.get(), bytes.size()));
}

TEST(Utf, EncodesEveryLengthClassAtItsBoundaries) {
    struct Case {
        char32_t cp;
        std::string utf8;
    };
    // The first and last code point of each encoded length, plus the neighbours of the surrogate
    // gap. For example 0x7FF is the last to fit two bytes, and 0x800, with the bit groups 0000
    // 100000 000000, becomes E0 A0 80.
    const std::vector<Case> cases = {
        {0x0, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        const std::wstring wide(1, static_cast<wchar_t>(c.cp));
        EXPECT_EQ(wideToUtf8(wide), c.utf8) << std::hex << static_cast<std::uint32_t>(c.cp);
        EXPECT_EQ(decodeExact(c.utf8), wide) << std::hex << static_cast<std::uint32_t>(c.cp);
    }
}

TEST(Utf, RoundTripsEveryScalarValue) {
    std::wstring all;
    // Surrogates are left out because they are not scalar values and would come back as
    // replacements. That leaves 1,114,112 - 2,048 = 1,112,064 characters.
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF)
            all.push_back(static_cast<wchar_t>(cp));
    const std::string utf8 = wideToUtf8(all);
    // One term for each encoded length; the three-byte term takes off the 0x800 shorter code
    // points and the 0x800 surrogates. The sum is 128 + 3,840 + 184,320 + 4,194,304 = 4,382,592
    // bytes.
    EXPECT_EQ(utf8.size(),
              0x80u * 1 + (0x800u - 0x80u) * 2 + (0x10000u - 0x800u - 0x800u) * 3 + 0x100000u * 4);
    EXPECT_EQ(utf8ToWide(utf8), all);
}

TEST(Utf, ReplacesEachMaximalIllFormedSubsequenceOnce) {
    struct Case {
        const char* what;
        std::string utf8;
        std::wstring wide;
    };
    // One replacement stands for the longest run of bytes that could still begin a valid sequence.
    // E2 82 before "A" is such a run and gives one. In E0 80 AF the 80 cannot follow E0, so each
    // of the three bytes is replaced alone. Some literals are split because a hex escape would
    // take a following letter such as b as another digit.
    const std::vector<Case> cases = {
        {"stray continuation",
         "a\x80"
         "b",
         {L'a', R, L'b'}},
        {"two stray continuations", "\x80\xBF", {R, R}},
        {"overlong two-byte lead", "\xC0\xAF", {R, R}},
        {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        {"encoded surrogate", "\xED\xA0\x80", {R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"invalid lead F5", "\xF5\x80", {R, R}},
        {"invalid lead FF", "\xFF", {R}},
        {"truncated three-byte then ASCII",
         "\xE2\x82"
         "A",
         {R, L'A'}},
        {"truncated four-byte then lead", "\xF0\x9F\x98\xE2\x82\xAC", {R, 0x20AC}},
        {"lead followed by lead", "\xC3\xC3\xA9", {R, 0xE9}},
        {"valid text around a fault", "h\xC3\xA9\xFEllo", {L'h', 0xE9, R, L'l', L'l', L'o'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeExact(c.utf8), c.wide) << c.what;
}

TEST(Utf, TruncatedSequenceAtEndNeverReadsPastIt) {
    for (const std::string& bytes : {std::string("\xC3"), std::string("\xE2\x82"),
                                     std::string("\xF0\x9F\x98"), std::string("ab\xF4\x8F\xBF")}) {
        const std::wstring wide = decodeExact(bytes);
        ASSERT_FALSE(wide.empty());
        EXPECT_EQ(wide.back(), R);
        // The first replacement is also the last character, so there is only one. "ab" followed by
        // F4 8F BF decodes to three characters with the replacement at index 2.
        EXPECT_EQ(wide.find(R), wide.size() - 1) << "one replacement for the whole truncated sequence";
    }
    EXPECT_EQ(decodeExact(""), L"");
}

TEST(Utf, AcceptsExactlyTheWellFormedTwoAndThreeByteSequences) {
    // Every well-formed sequence decodes to one character that encodes back to the same bytes; the
    // counts must equal the number of scalar values of each length.
    int twoByte = 0;
    // A first byte below 0x80 is a character of its own, so such a pair could not decode to a
    // single one.
    for (int b0 = 0x80; b0 <= 0xFF; ++b0) {
        for (int b1 = 0; b1 <= 0xFF; ++b1) {
            const std::string bytes{static_cast<char>(b0), static_cast<char>(b1)};
            const std::wstring wide = decodeExact(bytes);
            // A cut-off pair such as E2 82 also decodes to one character, the replacement, and
            // must not count as a well-formed two-byte sequence.
            if (wide.size() == 1 && wide[0] != R) {
                ++twoByte;
                ASSERT_EQ(wideToUtf8(wide), bytes);
            }
        }
    }
    EXPECT_EQ(twoByte, 0x800 - 0x80);

    int threeByte = 0;
    for (int b0 = 0xE0; b0 <= 0xEF; ++b0) {
        for (int b1 = 0; b1 <= 0xFF; ++b1) {
            for (int b2 = 0; b2 <= 0xFF; ++b2) {
                const std::string bytes{static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2)};
                const std::wstring wide = utf8ToWide(bytes);
                // EF BF BD is the valid encoding of the replacement character itself. Without this
                // exception the count would be one short of 61,440.
                if (wide.size() == 1 && (wide[0] != R || bytes == "\xEF\xBF\xBD")) {
                    ++threeByte;
                    ASSERT_EQ(wideToUtf8(wide), bytes);
                }
            }
        }
    }
    EXPECT_EQ(threeByte, 0x10000 - 0x800 - 0x800);
}

TEST(Utf, RandomBytesDecodeToScalarValuesOnly) {
    // The fixed seed makes the generator repeat itself from run to run, so a failure can be
    // reproduced.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(static_cast<std::size_t>(length(random)), '\0');
        for (char& b : bytes)
            b = static_cast<char>(byte(random));
        const std::wstring wide = decodeExact(bytes);
        for (const wchar_t c : wide) {
            const auto cp = static_cast<std::uint32_t>(c);
            ASSERT_TRUE(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF));
        }
        // Each character uses up at least one byte of input, so the decoded text can never have
        // more characters than the input had bytes.
        ASSERT_LE(wide.size(), bytes.size());
        // Decoded text holds scalar values only, replacements included, so encoding and decoding
        // it once more must change nothing.
        ASSERT_EQ(utf8ToWide(wideToUtf8(wide)), wide);
    }
}

TEST(Utf, EncodesNonScalarCodeUnitsAsReplacement) {
    // Two surrogates, the first value past the top of the range and -1. The two surrogates stand
    // side by side and still give two replacements: they are not joined into a pair.
    const std::wstring wide = {L'a',
                               static_cast<wchar_t>(0xD800),
                               static_cast<wchar_t>(0xDFFF),
                               static_cast<wchar_t>(0x110000),
                               static_cast<wchar_t>(-1),
                               L'z'};
    EXPECT_EQ(wideToUtf8(wide), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(Utf, Latin1BytesBecomeTheSameCodePoints) {
    std::string bytes;
    for (int b = 0; b <= 0xFF; ++b)
        bytes.push_back(static_cast<char>(b));
    const std::wstring wide = latin1ToWide(bytes);
    // The input starts with a zero byte, so a full 256 characters also shows that zero does not
    // end the text.
    ASSERT_EQ(wide.size(), 256u);
    for (int b = 0; b <= 0xFF; ++b)
        EXPECT_EQ(wide[static_cast<std::size_t>(b)], static_cast<wchar_t>(b));
    // Byte E9 becomes code point 0xE9, which takes two bytes in UTF-8, C3 A9.
    EXPECT_EQ(wideToUtf8(latin1ToWide("caf\xE9")), "caf\xC3\xA9");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Works on a copy, because makeWellFormedUtf8 edits the string it is given.
std::string repairedWhole(std::string bytes) {
    makeWellFormedUtf8(bytes);
    return bytes;
}

// Repairing gives what a round trip through wide text gives, and leaves well-formed text alone.
TEST(WellFormedUtf8, MatchesTheRoundTripThroughWideText) {
    const std::string cases[] = {
        "",
        "plain ASCII\n",
        "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb9",
        "stray \x80 continuation",
        "overlong \xc0\xaf and \xe0\x80\xaf",
        "surrogate \xed\xa0\x80 here",
        "too large \xf4\x90\x80\x80",
        "cut \xe2\x80",
        "cut at the end \xf0\x9f\x8e",
        "\xff\xfe mixed \xc3\xa9\xc3 x",
        "\xc3\xa9 kept, \xff repaired, \xe2\x80\x94 kept after it, ASCII at the end",
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(repairedWhole(bytes), wideToUtf8(utf8ToWide(bytes))) << testing::PrintToString(bytes);
        // In place from a position on: what lies before it is left as it is.
        const std::string head = "\xff head ";
        // The head itself begins with an ill-formed byte. A repair that ignored the start position
        // would replace it, and the comparison would fail.
        std::string text = head + bytes;
        makeWellFormedUtf8(text, head.size());
        EXPECT_EQ(text, head + wideToUtf8(utf8ToWide(bytes))) << testing::PrintToString(bytes);
    }
    // A literal expectation that does not lean on the wide conversions. The text grows from 3 to 5
    // bytes, so what follows the fault has to move along.
    EXPECT_EQ(repairedWhole("a\xffz"), "a\xef\xbf\xbdz");
}

// The repair starts anywhere up to the end; a start past it is the caller's mistake, said at once.
TEST(WellFormedUtf8, StartsAtMostAtTheEnd) {
    std::string text = "ab\xff";
    // Starting exactly at the end is allowed and leaves nothing to repair, so the bad byte before
    // it stays.
    makeWellFormedUtf8(text, text.size());
    EXPECT_EQ(text, "ab\xff");
    makeWellFormedUtf8(text, 2);
    EXPECT_EQ(text, "ab\xef\xbf\xbd");
    // text is 5 bytes long by now, so the starts tried are 6 and npos, both past the end of the
    // 3-byte string below.
    for (const std::size_t from : {text.size() + 1, std::string::npos}) {
        std::string unchanged = "ab\xff";
        EXPECT_THROW(makeWellFormedUtf8(unchanged, from), std::out_of_range) << from;
        // The range check has to come before any edit, so the string is intact after the
        // exception.
        EXPECT_EQ(unchanged, "ab\xff");
    }
}

}  // namespace
}  // namespace qm

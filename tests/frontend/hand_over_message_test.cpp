/*
 * Pins the byte form of a word list: UTF-8 words with one NUL between neighbours and none at the
 * end. Encoding and decoding are not exact inverses, since an empty list and a single empty word
 * both encode to an empty string, which decodes to one empty word.
 */
#include "frontend/hand_over_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

using namespace std::string_literals;

TEST(HandOverMessageTest, WordsAreJoinedWithSingleNulCharactersAsUtf8) {
    struct Case {
        std::vector<std::wstring> words;
        std::string message;
    };
    // The s suffix keeps embedded NULs in the string. One literal is split before the e, which
    // would otherwise be read as another hex digit of \x9f.
    const Case cases[] = {
        {{L"[wxyz]"}, "[wxyz]"},
        {{L"--update", L"[abcd]"}, "--update\0[abcd]"s},
        {{L"Gr\u00fc\u00dfe", L"\U0001F3B9"},
         "Gr\xc3\xbc\xc3\x9f"
         "e\0\xf0\x9f\x8e\xb9"s},
        {{L"a", L"", L"b"}, "a\0\0b"s},
        {{L""}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(encodeHandOverMessage(c.words), c.message);
    }
}

TEST(HandOverMessageTest, EveryNulSplitsAndEmptyPartsStay) {
    struct Case {
        std::string message;
        std::vector<std::wstring> words;
    };
    // Two NULs in a row therefore yield three words, the middle one empty.
    const Case cases[] = {
        {"--update\0[abcd]"s, {L"--update", L"[abcd]"}},
        {"--update\0\0[abcd]"s, {L"--update", L"", L"[abcd]"}},
        {"\0"s, {L"", L""}},
        {"", {L""}},
        {" a \0b"s, {L" a ", L"b"}},
        {"Gr\xc3\xbc\xc3\x9f"
         "e",
         {L"Gr\u00fc\u00dfe"}},
        {"bad\xff", {L"bad\ufffd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(decodeHandOverMessage(c.message), c.words);
    }
}

}  // namespace
}  // namespace qm

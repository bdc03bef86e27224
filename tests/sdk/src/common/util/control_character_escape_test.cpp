#include "sdk/src/common/util/control_character_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(ControlCharacterEscapeTest, ControlCharactersBecomeVisible) {
    struct Case {
        std::wstring text;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {L"/Library/Audio/Plug-Ins/VST3/Quillmarsh", L"/Library/Audio/Plug-Ins/VST3/Quillmarsh"},
        {L"a\nb\rc\td", L"a\\nb\\rc\\td"},
        {L"\x1b[31mred", L"\\u{1B}[31mred"},
        {std::wstring(L"nul\0", 4), L"nul\\u{0}"},
        {L"del\x7f c1\x85 ls\x2028", L"del\\u{7F} c1\\u{85} ls\\u{2028}"},
        {L"Sch\u00f6n \u266b", L"Sch\u00f6n \u266b"},
        // The whole C1 range: CSI and OSC at its end are honoured by terminals as ESC [ and ESC ].
        {L"\x80\x9a\x9b\x9c\x9d\x9f", L"\\u{80}\\u{9A}\\u{9B}\\u{9C}\\u{9D}\\u{9F}"},
        // Its neighbours are ordinary characters: no-break space, and the text around a separator.
        {L"a\u00a0b\u2029c\u2027", L"a\u00a0b\\u{2029}c\u2027"},
        // Each bidirectional control could reorder the rest of the line.
        {L"\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069",
         L"\\u{61C}\\u{200E}\\u{200F}\\u{202A}\\u{202B}\\u{202C}\\u{202D}\\u{202E}\\u{2066}"
         L"\\u{2067}\\u{2068}\\u{2069}"},
        {L"\u200d\u2065\u206a\u202f\u061b", L"\u200d\u2065\u206a\u202f\u061b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeControlCharacters(c.text), c.expected);
}

TEST(ControlCharacterEscapeTest, EscapingTwiceChangesNothing) {
    for (const std::wstring text : {L"a\nb\x1b[0m\r", L"already \\n escaped", L"C:\\x\\u{1B}"}) {
        const std::wstring once = escapeControlCharacters(text);
        EXPECT_EQ(escapeControlCharacters(once), once);
    }
}

}  // namespace
}  // namespace qm

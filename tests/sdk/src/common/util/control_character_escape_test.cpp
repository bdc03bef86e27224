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

/*
 * Checks the function that turns any text into a single UTF-8 line for the terminal: lines are
 * trimmed and joined by one space, and control characters become question marks.
 */
#include "sdk/src/common/util/stderr_line.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(OneLine, JoinsTrimmedLinesAndNeutralisesControlCharacters) {
    struct Case {
        const char* name;
        std::wstring text;
        std::string line;
    };
    // Empty lines vanish without leaving a double space, and a tab between words becomes a space.
    // The escape character turns into "?" while the harmless "[31m" after it stays. U+0085 and
    // U+2029 are replaced, not treated as line breaks, and a no-break space is kept even at the
    // end. The row with NUL passes its length of 5, since the text would otherwise end at the NUL.
    const Case cases[] = {
        {"plain", L"Unknown plugin: \"Nope\"", "Unknown plugin: \"Nope\""},
        {"an error's description",
         L"[ app/unattended_installer.cpp:97 ]\nCould not install Beta Delay.\n  Path: /x\n\n[ b.cpp:2 "
         L"]\nCause\n",
         "[ app/unattended_installer.cpp:97 ] Could not install Beta Delay. Path: /x [ b.cpp:2 ] Cause"},
        {"carriage returns and tabs", L"first\r\nsecond\rthird\tpart\t", "first second third part"},
        {"only breaks and blanks", L"\n \n\t\r\n", ""},
        {"empty", L"", ""},
        {"terminal controls",
         L"red \x1b[31mtext\x07 and \x9b"
         L"31m",
         "red ?[31mtext? and ?31m"},
        {"delete and NUL",
         std::wstring(L"a\x7f"
                      L"b\0c",
                      5),
         "a?b?c"},
        {"the log's other controls", L"\u202eevil\u202c \u2066x\u2069 \u0085 \u2029 \u00a0",
         "?evil? ?x? ? ? \xc2\xa0"},
        {"non-ASCII text stays", L"Caf\u00e9 \u2192 \U0001F3B5", "Caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\xb5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(oneLine(c.text), c.line);
    }
}

}  // namespace
}  // namespace qm

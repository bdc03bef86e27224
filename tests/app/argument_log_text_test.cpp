/*
 * Checks that the log texts for arguments and paths replace a bracketed install id with a
 * placeholder and keep all other text, stray brackets included.
 */
#include "app/argument_log_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(ArgumentLogTextTest, ShowsInstallIdsRedactedAndEverythingElseAsIs) {
    // The last two are near misses: a lone bracket, and a bracketed word with a letter after it.
    const std::vector<std::wstring> arguments = {L"--quiet", L"install", L"[f00d-cafe]",
                                                 L"(aff)",   L"[",       L"[x]y"};
    EXPECT_EQ(argumentListText(L"Raw command line arguments: ", arguments),
              L"Raw command line arguments: [--quiet, install, <redacted>, (aff), [, [x]y]");
    EXPECT_EQ(commandLineText(arguments),
              L"Command line: [\"--quiet\", \"install\", \"<redacted>\", \"(aff)\", \"[\", \"[x]y\"]");
    // An empty list still prints its brackets.
    EXPECT_EQ(argumentListText(L"Full command line arguments: ", {}), L"Full command line arguments: []");
    EXPECT_EQ(commandLineText({}), L"Command line: []");
}

TEST(ArgumentLogTextTest, PathsShowInstallIdWordsRedacted) {
    struct Case {
        const wchar_t* path;
        const wchar_t* shown;
    };
    // In the redacted rows the bracketed word is bounded on both sides by a slash, space, dot or
    // end of the text.
    const Case cases[] = {
        {L"/home/u/Quillmarsh Installer [f00d-cafe].dmg", L"/home/u/Quillmarsh Installer <redacted>.dmg"},
        {L"/i/Setup [abcd] (aff).img", L"/i/Setup <redacted> (aff).img"},
        {L"/media/[abcd]/x", L"/media/<redacted>/x"},
        {L"[abcd]", L"<redacted>"},
        // Only whole words in brackets: nothing else that merely holds brackets.
        {L"/i/a[b] c.dmg", L"/i/a[b] c.dmg"},
        {L"/i/[a b].dmg", L"/i/[a b].dmg"},
        {L"/i/[ab]x.dmg", L"/i/[ab]x.dmg"},
        {L"/i/[.dmg", L"/i/[.dmg"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        // The streamed path tells which row failed, as the loop carries on after a mismatch.
        EXPECT_EQ(loggablePath(c.path), c.shown) << c.path;
    }
}

}  // namespace
}  // namespace qm

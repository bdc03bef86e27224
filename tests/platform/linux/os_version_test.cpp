/*
 * Checks the way from os-release text to a version: osReleaseValue takes one key's value out of
 * the text and parseOSVersion splits it into numbers, first on fixed samples, then chained on the
 * machine's own file to compare with osVersion.
 */
#include "platform/linux/os_version.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

constexpr std::string_view kOsRelease =
    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
    "NAME=\"Debian GNU/Linux\"\r\n"
    "VERSION_ID=\"12\"\n"
    "ID=debian\n"
    "QUOTED='single quoted'\n"
    "ESCAPED=\"say \\\"hi\\\" \\\\ there\"\n"
    "# COMMENT=ignored\n";

TEST(OsRelease, ReadsShellStyleValues) {
    struct Case {
        const char* key;
        const char* value;
    };
    // Keys must match whole: NAME is also the tail of PRETTY_NAME, which stands first, and VERSION
    // the start of VERSION_ID. NAME's line ends in \r\n, and the \r must not reach the value.
    for (const Case c : {Case{"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
                         Case{"NAME", "Debian GNU/Linux"}, Case{"VERSION_ID", "12"}, Case{"ID", "debian"},
                         Case{"QUOTED", "single quoted"}, Case{"ESCAPED", "say \"hi\" \\ there"},
                         Case{"COMMENT", ""}, Case{"MISSING", ""}, Case{"VERSION", ""}})
        EXPECT_EQ(osReleaseValue(kOsRelease, c.key), c.value) << c.key;
}

TEST(OsRelease, VersionIdReadsAsAVersion) {
    struct Case {
        const char* text;
        int major, minor, patch;
    };
    // Missing parts read as 0, a fourth is dropped, and digits count up to the first other
    // character, so "39beta" gives 39.
    for (const Case c :
         {Case{"12", 12, 0, 0}, Case{"22.04", 22, 4, 0}, Case{"3.18.4", 3, 18, 4}, Case{"11.2.1.9", 11, 2, 1},
          Case{"", 0, 0, 0}, Case{"rolling", 0, 0, 0}, Case{"39beta", 39, 0, 0}}) {
        const OSVersion v = parseOSVersion(c.text);
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
    }
}

TEST(OsRelease, RunningSystemMatchesItsOsReleaseFile) {
    std::ifstream in("/etc/os-release");
    if (!in)
        GTEST_SKIP() << "no /etc/os-release on this machine";
    // Without the extra parentheses this would declare a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without a VERSION_ID the value is empty, so 0.0 is expected.
    const OSVersion expected = parseOSVersion(osReleaseValue(text, "VERSION_ID"));
    EXPECT_EQ(osVersion().major, expected.major);
    EXPECT_EQ(osVersion().minor, expected.minor);
    EXPECT_FALSE(osVersionString().empty());
    EXPECT_FALSE(osVersionString().starts_with(L"MacOS"));
}

}  // namespace
}  // namespace qm

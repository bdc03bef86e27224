#include "app/argument_log_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(ArgumentLogTextTest, ShowsInstallIdsRedactedAndEverythingElseAsIs) {
    const std::vector<std::wstring> arguments = {L"--quiet", L"install", L"[f00d-cafe]",
                                                 L"(aff)",   L"[",       L"[x]y"};
    EXPECT_EQ(argumentListText(L"Raw command line arguments: ", arguments),
              L"Raw command line arguments: [--quiet, install, <redacted>, (aff), [, [x]y]");
    EXPECT_EQ(commandLineText(arguments),
              L"Command line: [\"--quiet\", \"install\", \"<redacted>\", \"(aff)\", \"[\", \"[x]y\"]");
    EXPECT_EQ(argumentListText(L"Full command line arguments: ", {}), L"Full command line arguments: []");
    EXPECT_EQ(commandLineText({}), L"Command line: []");
}

}  // namespace
}  // namespace qm

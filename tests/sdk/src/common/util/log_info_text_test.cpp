#include "sdk/src/common/util/log_info_text.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"

namespace qm {
namespace {

TEST(LogInfoText, WritesThePrefixBytesAsTheyAreFollowedByTheText) {
    test::processSandboxRoot();
    test::LogCapture log;
    // "\xE9" is Latin-1 e-acute: it must become U+00E9, not a UTF-8 decoding failure.
    logInfoText("HTTP request: \xE9 ", L"https://example.com/\u00fc");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].warning);
    EXPECT_EQ(lines[0].text(), L"HTTP request: \u00e9 https://example.com/\u00fc");
}

}  // namespace
}  // namespace qm

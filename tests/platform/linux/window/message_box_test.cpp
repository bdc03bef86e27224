/*
 * With no display to open a window on, a message box must fall back to UTF-8 text on standard
 * error and one warning in the log.
 */
#include "platform/linux/window/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/log_capture.h"

namespace qm {
namespace {

TEST(MessageBoxTest, WithoutADisplayTheTextGoesToStandardErrorAndTheLogAtOnce) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    test::LogCapture log;
    testing::internal::CaptureStderr();
    showMessageBox(L"Fatal error", L"Cannot continue.\nPlease contact support \u2603");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Fatal error\nCannot continue.\nPlease contact support \xE2\x98\x83\n");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].warning);
    // The line break is logged as a backslash and an n, which keeps the message one record.
    EXPECT_EQ(lines[0].text(), L"Fatal error: Cannot continue.\\nPlease contact support \u2603");
}

}  // namespace
}  // namespace qm

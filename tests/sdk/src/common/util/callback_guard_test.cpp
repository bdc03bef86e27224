/*
 * Tests runGuarded, which runs a callback and logs what it throws instead of letting it through.
 * Only a failure of the logging itself reaches the caller.
 */
#include "sdk/src/common/util/callback_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sdk/src/common/util/system_log.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"

namespace qm {
namespace {

class CallbackGuardTest : public ::testing::Test {
  protected:
    void SetUp() override { test::processSandboxRoot(); }
};

TEST_F(CallbackGuardTest, ReportsEachKindOfExceptionAndReturns) {
    test::LogCapture capture;
    bool ran = false;
    runGuarded([&] { ran = true; });
    runGuarded([] { throw std::out_of_range("index 7"); });
    // An int has no what(), so this one gets the generic text.
    runGuarded([] { throw 42; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(capture.texts(),
              (std::vector<std::wstring>{L"Exception caught: index 7", L"Unknown exception caught!"}));
}

TEST_F(CallbackGuardTest, FailingReportIsLoggedAndPassedOn) {
    int calls = 0;
    // The first report (of the caught exception) fails; the last-resort report goes through.
    const SystemLogSink previous = setSystemLogSink([&](std::wstring_view, bool) {
        if (calls++ == 0)
            throw std::runtime_error("sink broke");
    });
    EXPECT_THROW(runGuarded([] { throw std::logic_error("first"); }), std::runtime_error);
    // The sink refers to the local counter, so it must be replaced before the test returns.
    setSystemLogSink(previous);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace qm

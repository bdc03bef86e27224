/*
 * Runs callEngine with a callable that returns and one that throws, and checks the returned bool
 * and what reaches the recording error handler installed for the scope.
 */
#include "frontend/engine_call.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sdk/src/common/util/context_scope.h"
#include "tests/engine/recording_error_handler.h"

namespace qm {
namespace {

TEST(EngineCallTest, AThrowingCallBecomesOneNonFatalErrorWithItsText) {
    test::RecordingErrorHandler errors;
    const ContextScope scope(static_cast<ErrorHandler*>(&errors));
    int calls = 0;
    EXPECT_TRUE(callEngine([&] { ++calls; }));
    EXPECT_EQ(calls, 1);
    // A normal call leaves the handler untouched, so the one error counted below comes from the
    // throw.
    EXPECT_TRUE(errors.nonFatal.empty());

    EXPECT_FALSE(callEngine([] { throw std::runtime_error("Unable to find release in PluginRepository"); }));
    ASSERT_EQ(errors.nonFatal.size(), 1u);
    EXPECT_EQ(test::messageOf(errors.nonFatal.front()), L"Unable to find release in PluginRepository");
    EXPECT_TRUE(errors.fatal.empty());
}

}  // namespace
}  // namespace qm

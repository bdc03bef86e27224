/*
 * Checks how the skip macro reports under different values of CI, and that nested environment
 * guards undo themselves. outcomeWith sets CI, triggers the macro and intercepts its report, so
 * the running test is neither failed nor skipped by it.
 */
#include "tests/support/ci_skip.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/scoped_environment.h"

namespace qm {
namespace {

// A separate void function, because GoogleTest's fatal failures and skips return from the function
// they occur in. outcomeWith can then carry on and read the result.
void skipForWantOfRoot() {
    QM_SKIP_OR_FAIL_UNDER_CI() << "needs root for this";
}

// What the helper reported, caught before it reaches the running test.
::testing::TestPartResult::Type outcomeWith(const std::optional<std::string>& ci) {
    const test::ScopedEnvironment environment("CI", ci);
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        skipForWantOfRoot();
    }
    // The reporter's block has ended, so failures of these checks reach the real test again.
    EXPECT_EQ(results.size(), 1);
    EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("needs root for this"),
              std::string::npos);
    return results.GetTestPartResult(0).type();
}

TEST(CiSkip, FailsUnderCiAndSkipsElsewhere) {
    struct Case {
        std::optional<std::string> ci;
        ::testing::TestPartResult::Type expected;
    };
    // Of these values only "true" makes it fail; "1" skips just like an unset variable.
    for (const Case& c :
         {Case{"true", ::testing::TestPartResult::kFatalFailure},
          Case{std::nullopt, ::testing::TestPartResult::kSkip},
          Case{"false", ::testing::TestPartResult::kSkip}, Case{"1", ::testing::TestPartResult::kSkip}}) {
        SCOPED_TRACE(c.ci.value_or("(unset)"));
        EXPECT_EQ(outcomeWith(c.ci), c.expected);
    }
}

TEST(ScopedEnvironment, PutsBackTheValueOrTheAbsence) {
    // Removes any inherited value first, so the last check holds wherever the test runs.
    const test::ScopedEnvironment outer("QM_SCOPED_ENVIRONMENT_TEST", std::nullopt);
    {
        const test::ScopedEnvironment set("QM_SCOPED_ENVIRONMENT_TEST", "a");
        EXPECT_STREQ(std::getenv("QM_SCOPED_ENVIRONMENT_TEST"), "a");
        {
            const test::ScopedEnvironment removed("QM_SCOPED_ENVIRONMENT_TEST", std::nullopt);
            EXPECT_EQ(std::getenv("QM_SCOPED_ENVIRONMENT_TEST"), nullptr);
        }
        EXPECT_STREQ(std::getenv("QM_SCOPED_ENVIRONMENT_TEST"), "a");
    }
    EXPECT_EQ(std::getenv("QM_SCOPED_ENVIRONMENT_TEST"), nullptr);
}

}  // namespace
}  // namespace qm

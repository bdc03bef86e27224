// Skips that CI must not hide. CI runs as root on a machine with every package installed, so a test
// that would skip for want of root or of a package fails there instead; on a developer's machine it
// stays a visible skip. A skip the machine itself forces (a refused file flag) stays a GTEST_SKIP.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

namespace qm::test {

// True when the environment variable CI is "true".
bool runningUnderCi();

}  // namespace qm::test

// Ends the test like GTEST_SKIP (a message may be streamed into it), as a failure under CI.
#define QM_SKIP_OR_FAIL_UNDER_CI()                                                                      \
    return ::testing::internal::AssertHelper(                                                           \
               ::qm::test::runningUnderCi() ? ::testing::TestPartResult::kFatalFailure                  \
                                            : ::testing::TestPartResult::kSkip,                         \
               __FILE__, __LINE__, ::qm::test::runningUnderCi() ? "Not skipped under CI" : "Skipped") = \
               ::testing::Message()

// Skips the test (fails it under CI) unless the process runs as root; `why` says what root is for.
#define QM_REQUIRE_ROOT(why)                                    \
    do {                                                        \
        if (::geteuid() != 0) {                                 \
            QM_SKIP_OR_FAIL_UNDER_CI() << "needs root " << why; \
        }                                                       \
    } while (0)

/*
 * Tests currentTimeMillis against the system clock and with a replaceable time source. The source
 * is global, so a test that sets one must reset it.
 */
#include "sdk/src/common/util/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qm {
namespace {

std::int64_t wallMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t fixedTime() {
    return 1234567;
}

TEST(Clock, ReadsTheWallClockInMilliseconds) {
    const std::int64_t before = wallMillis();
    const std::int64_t now = currentTimeMillis();
    const std::int64_t after = wallMillis();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(Clock, TestSourceReplacesAndRestoresTheWallClock) {
    setCurrentTimeMillisSource(&fixedTime);
    EXPECT_EQ(currentTimeMillis(), 1234567);
    setCurrentTimeMillisSource(nullptr);
    // A source still fixed at 1234567 would fall far below this bound.
    EXPECT_GE(currentTimeMillis(), wallMillis() - 1000);
}

}  // namespace
}  // namespace qm

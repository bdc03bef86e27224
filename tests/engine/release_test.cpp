/*
 * Checks that releaseDayFromSeconds rounds down to whole days, before 1970 as well as after, and
 * throws once the day no longer fits in 32 bits.
 */
#include "engine/release.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace qm {
namespace {

TEST(ReleaseDayTest, FloorsSecondsToDaysOnBothSidesOfTheEpoch) {
    struct Case {
        std::int64_t seconds;
        std::int32_t day;
    };
    // Division that truncates would turn -1 into day 0; flooring gives -1, and -86401 gives -2.
    const Case cases[] = {
        {0, 0},
        {86399, 0},
        {86400, 1},
        {-1, -1},
        {-86400, -1},
        {-86401, -2},
        {1700000000, 19675},
        {-2208988800, -25567},  // 1900-01-01
        {185542587187199, std::numeric_limits<std::int32_t>::max()},
        {-185542587187200, std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(releaseDayFromSeconds(c.seconds), c.day) << c.seconds;
    }
}

TEST(ReleaseDayTest, RefusesDaysOutsideTheDayRange) {
    // 185542587187200 is 2147483648 * 86400, one second past the last accepted value.
    for (const std::int64_t seconds :
         {std::int64_t{185542587187200}, std::int64_t{-185542587187201},
          std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_THROW(releaseDayFromSeconds(seconds), std::out_of_range) << seconds;
    }
}

}  // namespace
}  // namespace qm

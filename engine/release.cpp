#include "engine/release.h"

#include <limits>
#include <stdexcept>

namespace qm {

std::int32_t releaseDayFromSeconds(std::int64_t seconds) {
    constexpr std::int64_t kSecondsPerDay = 86400;
    // Division truncates towards zero; step down once for a negative time that is not a whole day.
    std::int64_t day = seconds / kSecondsPerDay;
    if (seconds % kSecondsPerDay < 0) {
        --day;
    }
    if (day < std::numeric_limits<std::int32_t>::min() || day > std::numeric_limits<std::int32_t>::max()) {
        throw std::out_of_range("Release date out of range: " + std::to_string(seconds));
    }
    return static_cast<std::int32_t>(day);
}

}  // namespace qm

// Whole milliseconds from the float seconds of an animation setting, as trunc(seconds x 1000 + extra);
// a value that is not finite or would not fit counts as 0 or as the limit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qm {

inline std::int64_t animationMillis(float seconds, float extra = 0) {
    const double ms = std::trunc(double(seconds) * 1000.0 + double(extra));
    if (!std::isfinite(ms)) {
        return ms > 0 ? std::int64_t(1) << 52 : 0;
    }
    return std::int64_t(std::clamp(ms, -double(std::int64_t(1) << 52), double(std::int64_t(1) << 52)));
}

}  // namespace qm

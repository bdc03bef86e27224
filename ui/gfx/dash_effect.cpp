/*
 * Checks a dash pattern before building it, so an existing DashEffect has usable intervals.
 */
#include "ui/gfx/dash_effect.h"

#include <cmath>

namespace qm::gfx {

std::shared_ptr<const DashEffect> DashEffect::make(std::vector<float> intervals, float phase) {
    if (intervals.size() < 2 || intervals.size() % 2 != 0 || !std::isfinite(phase)) {
        return nullptr;
    }
    double sum = 0;
    for (float v : intervals) {
        if (!std::isfinite(v) || v < 0) {
            return nullptr;
        }
        sum += v;
    }
    // Single zeros are allowed, but the pattern needs some length: 0, 4 passes and 0, 0 is
    // refused.
    if (!(sum > 0)) {
        return nullptr;
    }
    return std::shared_ptr<const DashEffect>(new DashEffect(std::move(intervals), phase));
}

}  // namespace qm::gfx

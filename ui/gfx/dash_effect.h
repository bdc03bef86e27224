// Dashes for stroked outlines: alternating on and off lengths along the outline, starting phase
// units into the pattern.
#pragma once

#include <memory>
#include <vector>

namespace qm::gfx {

class DashEffect {
  public:
    // Null unless there is an even number (at least two) of finite, non-negative intervals with a
    // positive sum; a finite phase is required too.
    static std::shared_ptr<const DashEffect> make(std::vector<float> intervals, float phase);

    const std::vector<float>& intervals() const { return intervals_; }
    float phase() const { return phase_; }

    bool operator==(const DashEffect&) const = default;

  private:
    DashEffect(std::vector<float> intervals, float phase) : intervals_(std::move(intervals)), phase_(phase) {}

    std::vector<float> intervals_;
    float phase_ = 0;
};

}  // namespace qm::gfx

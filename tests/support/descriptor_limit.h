// Lowering the open-file limit for a while, to see that a walk holds a few descriptors rather than one
// per level; and counting the descriptors this process holds.
#pragma once

#include <sys/resource.h>

#include <cstddef>

namespace qm::test {

// Lowers the soft open-file limit to `soft` (never raises it) while it lives; restores the limit it
// found when it goes, and fails the running test when that does not work.
class DescriptorLimit {
  public:
    explicit DescriptorLimit(rlim_t soft);
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    ~DescriptorLimit();

    // Whether the limit was read and lowered.
    bool ok() const noexcept { return ok_; }

  private:
    rlimit saved_{};
    bool read_ = false;
    bool ok_ = false;
};

// The descriptors this process holds (the listing of /proc/self/fd itself not counted).
std::size_t openDescriptors();

// The soft limit under which exactly `unused` descriptor numbers are free. Counting alone is not
// enough: a descriptor held above the limit (one the program inherited, say) frees a number below it.
rlim_t limitLeaving(std::size_t unused);

}  // namespace qm::test

// AllocationCount: the bytes the process allocates on the heap while it lives, as a measure of work
// that does not depend on the machine's speed. Counted where a sanitizer's allocator reports each
// allocation (AddressSanitizer, ThreadSanitizer); other builds cannot count (counted() is false).
#pragma once

#include <cstdint>

namespace qm::test {

class AllocationCount {
  public:
    AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Whether this build counts allocations at all.
    static bool counted();
    // Bytes allocated, by every thread, since the count began.
    std::uint64_t bytes() const;

  private:
    std::uint64_t start_;
};

}  // namespace qm::test

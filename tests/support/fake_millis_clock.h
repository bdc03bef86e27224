// FakeMillisClock: drives currentTimeMillis for animation tests while it lives; time moves only when
// the test says so.
#pragma once

#include <cstdint>

namespace qm::test {

class FakeMillisClock {
  public:
    explicit FakeMillisClock(std::int64_t start = 1'000'000);
    ~FakeMillisClock();
    FakeMillisClock(const FakeMillisClock&) = delete;
    FakeMillisClock& operator=(const FakeMillisClock&) = delete;

    std::int64_t now() const;
    void advance(std::int64_t ms);
    // Each later reading comes ms after the one before, as on a machine so busy that time passes
    // between two readings of one step; 0 holds the clock still again.
    void advanceOnEveryRead(std::int64_t ms);
};

}  // namespace qm::test

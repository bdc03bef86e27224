// FakeWallClock: drives currentTimeMillis for as long as it lives, so tests of delays and animations
// choose the time themselves. One at a time; the real clock is back when it ends.
#pragma once

#include <cstdint>

namespace qm::test {

class FakeWallClock {
  public:
    explicit FakeWallClock(std::int64_t start = 1'000'000);
    ~FakeWallClock();
    FakeWallClock(const FakeWallClock&) = delete;
    FakeWallClock& operator=(const FakeWallClock&) = delete;

    std::int64_t now() const;
    void advance(std::int64_t ms);
};

}  // namespace qm::test

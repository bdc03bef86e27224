/*
 * Answers currentTimeMillis from one atomic shared by all instances; a reading leaves it
 * unchanged.
 */
#include "tests/support/fake_wall_clock.h"

#include <atomic>

#include "sdk/src/common/util/clock.h"

namespace qm::test {

namespace {

std::atomic<std::int64_t> fakeNow{0};

std::int64_t readFakeNow() {
    return fakeNow.load();
}

}  // namespace

FakeWallClock::FakeWallClock(std::int64_t start) {
    // Stored before the source is installed, so the first reading already gives start.
    fakeNow = start;
    setCurrentTimeMillisSource(&readFakeNow);
}

FakeWallClock::~FakeWallClock() {
    setCurrentTimeMillisSource(nullptr);
}

std::int64_t FakeWallClock::now() const {
    return fakeNow.load();
}

void FakeWallClock::advance(std::int64_t ms) {
    fakeNow += ms;
}

}  // namespace qm::test

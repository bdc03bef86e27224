/*
 * Feeds currentTimeMillis from one atomic counter that all instances share, from construction
 * until destruction, so a second clock alive at the same time would overwrite the first one's
 * time.
 */
#include "tests/support/fake_millis_clock.h"

#include <atomic>

#include "sdk/src/common/util/clock.h"

namespace qm::test {

namespace {

std::atomic<std::int64_t> fakeNow{0};
std::atomic<std::int64_t> stepPerRead{0};

std::int64_t readFakeNow() {
    // fetch_add returns the value before the step: from 1000 with a step of 5, readings give 1000,
    // then 1005.
    return fakeNow.fetch_add(stepPerRead.load());
}

}  // namespace

FakeMillisClock::FakeMillisClock(std::int64_t start) {
    fakeNow = start;
    stepPerRead = 0;
    setCurrentTimeMillisSource(&readFakeNow);
}

FakeMillisClock::~FakeMillisClock() {
    setCurrentTimeMillisSource(nullptr);
    stepPerRead = 0;
}

std::int64_t FakeMillisClock::now() const {
    return fakeNow.load();
}

void FakeMillisClock::advance(std::int64_t ms) {
    fakeNow += ms;
}

void FakeMillisClock::advanceOnEveryRead(std::int64_t ms) {
    stepPerRead = ms;
}

}  // namespace qm::test

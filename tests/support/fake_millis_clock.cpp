#include "tests/support/fake_millis_clock.h"

#include <atomic>

#include "sdk/src/common/util/clock.h"

namespace qm::test {

namespace {

std::atomic<std::int64_t> fakeNow{0};

std::int64_t readFakeNow() {
    return fakeNow.load();
}

}  // namespace

FakeMillisClock::FakeMillisClock(std::int64_t start) {
    fakeNow = start;
    setCurrentTimeMillisSource(&readFakeNow);
}

FakeMillisClock::~FakeMillisClock() {
    setCurrentTimeMillisSource(nullptr);
}

std::int64_t FakeMillisClock::now() const {
    return fakeNow.load();
}

void FakeMillisClock::advance(std::int64_t ms) {
    fakeNow += ms;
}

}  // namespace qm::test

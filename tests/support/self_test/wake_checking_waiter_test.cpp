#include "tests/support/wake_checking_waiter.h"

#include <gtest/gtest.h>

#include <thread>

namespace qm {
namespace {

using namespace std::chrono_literals;

// The limit is short here so that running out of it costs the test little.
TEST(WakeCheckingWaiter, CountsOnlyWaitsThatRanIntoTheLimit) {
    test::WakeCheckingWaiter waiter(20ms);
    waiter.wait(std::nullopt);
    EXPECT_EQ(waiter.waitsRunOut(), 1);
    waiter.wait(1ms);  // its own shorter timeout is no missed wake-up
    EXPECT_EQ(waiter.waitsRunOut(), 1);

    test::WakeCheckingWaiter woken(1h);
    std::thread waker([&] {
        EXPECT_TRUE(woken.awaitWait());
        woken.wake();
    });
    woken.wait(std::nullopt);
    waker.join();
    EXPECT_EQ(woken.waitsRunOut(), 0);
}

}  // namespace
}  // namespace qm

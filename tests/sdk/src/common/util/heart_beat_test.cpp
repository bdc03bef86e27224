/*
 * The tests run the global heartbeat on virtual loop time, so beats fall on exact multiples of 500
 * ms after a listener connects and no real waiting is needed. Timer counts show whether it is
 * ticking at all.
 */
#include "sdk/src/common/util/heart_beat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/main_loop.h"
#include "tests/support/let_time_pass.h"
#include "tests/support/virtual_loop_time.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using Times = std::vector<std::chrono::milliseconds>;

TEST(HeartBeat, BeatsOnEveryTickUntilDestroyed) {
    test::VirtualLoopTime time;
    EventTokenProvider owner;
    Times beats;
    createHeartBeat();
    ASSERT_NE(heartBeat(), nullptr);
    heartBeat()->beat.then(owner.eventToken(), [&] { beats.push_back(time.elapsed()); });
    // The extra 100 ms keep the end of the wait clear of a tick, so five beats are due and the
    // sixth, at 3000 ms, is not.
    test::letTimePass(2600ms);
    EXPECT_EQ(beats, (Times{500ms, 1000ms, 1500ms, 2000ms, 2500ms}));
    destroyHeartBeat();
    EXPECT_EQ(heartBeat(), nullptr);
    test::letTimePass(2s);
    EXPECT_EQ(beats.size(), 5U);
    // Destroying it a second time must do nothing.
    destroyHeartBeat();
}

TEST(HeartBeat, CreatingAgainReplacesTheOldOne) {
    test::VirtualLoopTime time;
    EventTokenProvider owner;
    int beats = 0;
    createHeartBeat();
    // If the first heartbeat lived on beside the second, its timer would too. Two beats fit into
    // 1100 ms.
    createHeartBeat();
    heartBeat()->beat.then(owner.eventToken(), [&] { ++beats; });
    test::letTimePass(1100ms);
    EXPECT_EQ(beats, 2);
    destroyHeartBeat();
}

// With nobody listening the heartbeat arms no timer, so an idle process is not woken for it.
TEST(HeartBeat, TicksOnlyWhileSomeoneListens) {
    test::VirtualLoopTime time;
    std::size_t const othersArmed = mainLoop().scheduledTimerCount();
    createHeartBeat();
    EXPECT_EQ(mainLoop().scheduledTimerCount(), othersArmed);
    // Time passes before anyone listens, so the first beat comes at 1000 + 500 = 1500 ms.
    test::letTimePass(1000ms);

    Times beats;
    // The connection lasts as long as this object, whose value does not matter.
    auto listener = boost::make_shared<int const>(0);
    heartBeat()->beat.then(listener, [&] { beats.push_back(time.elapsed()); });
    EXPECT_EQ(mainLoop().scheduledTimerCount(), othersArmed + 1);
    test::letTimePass(1600ms);
    EXPECT_EQ(beats, (Times{1500ms, 2000ms, 2500ms}));

    // The listener dies without disconnecting: the next tick finds nobody and stops.
    listener.reset();
    // The listener died at 2600 ms. The tick at 3000 ms finds nobody and the timer goes.
    test::letTimePass(1000ms);
    EXPECT_EQ(mainLoop().scheduledTimerCount(), othersArmed);

    EventTokenProvider owner;
    heartBeat()->beat.then(owner.eventToken(), [&] { beats.push_back(time.elapsed()); });
    // Connected at 3600 ms, so the ticks restart from there: 4100 and 4600 ms.
    test::letTimePass(1100ms);
    EXPECT_EQ(beats, (Times{1500ms, 2000ms, 2500ms, 4100ms, 4600ms}));
    heartBeat()->beat.disconnect(owner.eventToken());
    test::letTimePass(1000ms);
    EXPECT_EQ(mainLoop().scheduledTimerCount(), othersArmed);
    destroyHeartBeat();
}

}  // namespace
}  // namespace qm

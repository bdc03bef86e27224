#include "sdk/src/common/util/heart_beat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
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
    test::letTimePass(2600ms);
    EXPECT_EQ(beats, (Times{500ms, 1000ms, 1500ms, 2000ms, 2500ms}));
    destroyHeartBeat();
    EXPECT_EQ(heartBeat(), nullptr);
    test::letTimePass(2s);
    EXPECT_EQ(beats.size(), 5U);
    destroyHeartBeat();
}

TEST(HeartBeat, CreatingAgainReplacesTheOldOne) {
    test::VirtualLoopTime time;
    EventTokenProvider owner;
    int beats = 0;
    createHeartBeat();
    createHeartBeat();
    heartBeat()->beat.then(owner.eventToken(), [&] { ++beats; });
    test::letTimePass(1100ms);
    EXPECT_EQ(beats, 2);
    destroyHeartBeat();
}

}  // namespace
}  // namespace qm

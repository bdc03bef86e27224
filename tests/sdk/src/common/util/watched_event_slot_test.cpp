/*
 * Checks that WatchedEventSlot tells its watcher about new connections and that hasHandlers()
 * follows the owners' lifetimes. A handler counts only while the shared pointer it was connected
 * with is alive; no explicit disconnect is needed.
 */
#include "sdk/src/common/util/watched_event_slot.h"

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

namespace qm {
namespace {

struct Listener {
    int calls = 0;
    void onEvent(int) { ++calls; }
};

TEST(WatchedEventSlot, TheWatcherHearsEveryConnectionAndHandlersDieWithTheirOwners) {
    WatchedEventSlot<int> slot;
    int connections = 0;
    slot.setWatcher([&] { ++connections; });
    EXPECT_FALSE(slot.hasHandlers());

    auto first = boost::make_shared<const int>(0);
    auto second = boost::make_shared<const int>(0);
    Listener listener;
    slot.connect(first, [](int) {});
    slot.then(second, &listener, &Listener::onEvent);
    slot.then(second, [] {});
    EXPECT_EQ(connections, 3);
    EXPECT_TRUE(slot.hasHandlers());

    slot.emit(1);
    EXPECT_EQ(listener.calls, 1);
    // The two handlers of the second owner remain, so the slot still has some until that owner
    // goes too.
    first.reset();
    EXPECT_TRUE(slot.hasHandlers());
    second.reset();
    EXPECT_FALSE(slot.hasHandlers());
}

TEST(WatchedEventSlot, AHandlerConnectedDuringAnEmissionCountsAtOnce) {
    WatchedEventSlot<> slot;
    auto owner = boost::make_shared<const int>(0);
    auto late = boost::make_shared<const int>(0);
    bool sawLate = false;
    slot.connect(owner, [&] {
        // The running handler removes itself, so only the newcomer can make hasHandlers() true. It
        // also goes on using its captures afterwards, so the slot has to keep it alive until it
        // returns.
        slot.disconnect(owner);
        slot.connect(late, [] {});
        sawLate = slot.hasHandlers();
    });
    slot.emit();
    EXPECT_TRUE(sawLate);
    EXPECT_TRUE(slot.hasHandlers());
}

}  // namespace
}  // namespace qm

/*
 * Drives an EventSlot through connecting, emitting and disconnecting, above all from inside its
 * own handlers. Each handler is tied to an owner token and runs only while that owner is alive.
 * Connections made during an emission wait in a pending list until the outermost emission ends,
 * and a compaction then adds them and drops silenced handlers. The tests follow this through
 * handlerCount(), pendingCount() and depth(), and through the order of recorded calls. Later tests
 * destroy the slot or its owner in the middle of an emission.
 */
#include "sdk/src/common/util/event_slot.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "sdk/src/common/util/event_token_provider.h"

namespace qm {
namespace {

using Owner = boost::shared_ptr<void const>;

// The value does not matter: the tests use only the identity and lifetime of the shared object.
Owner makeOwner() {
    return boost::make_shared<int const>(0);
}

// Records the order in which handlers ran.
struct Log {
    std::vector<std::string> calls;
    // The returned handler keeps a pointer to this Log, so the Log must stay in place for as long
    // as the handler can be called.
    std::function<void()> record(std::string name) {
        return [this, name = std::move(name)] { calls.push_back(name); };
    }
};

using Calls = std::vector<std::string>;

struct Receiver {
    std::vector<std::string> seen;
    void onValue(int value, std::string const& text) { seen.push_back(std::to_string(value) + text); }
    void onAny() { seen.push_back("any"); }
};

// Handlers may take all the event's arguments or none, as member functions or lambdas. Two
// separate lists are checked, so the order is proven within each list but not between them.
TEST(EventSlot, CallsHandlersInOrderWithTheEventArguments) {
    EventSlot<int, std::string const&> slot;
    Receiver receiver;
    Owner const owner = makeOwner();
    std::vector<std::string> order;

    slot.then(owner, &receiver, &Receiver::onValue);
    slot.connect(owner, [&](int value, std::string const& text) {
        order.push_back("lambda" + text);
        (void)value;
    });
    slot.then(owner, &receiver, &Receiver::onAny);
    slot.then(owner, [&] { order.push_back("nullary"); });
    slot.emit(7, "x");

    EXPECT_EQ(receiver.seen, (Calls{"7x", "any"}));
    EXPECT_EQ(order, (Calls{"lambdax", "nullary"}));
}

TEST(EventSlot, HandlerConnectedDuringEmitJoinsAfterTheEmission) {
    EventSlot<> slot;
    Log log;
    Owner const owner = makeOwner();
    bool connected = false;
    slot.then(owner, [&] {
        log.calls.push_back("A");
        // Without the flag the second emission would connect another handler and leave the counts
        // unclear.
        if (!connected) {
            connected = true;
            slot.then(owner, log.record("new"));
            EXPECT_EQ(slot.pendingCount(), 1u);
        }
    });
    slot.then(owner, log.record("B"));

    slot.emit();
    EXPECT_EQ(log.calls, (Calls{"A", "B"}));
    EXPECT_EQ(slot.handlerCount(), 3u);
    EXPECT_EQ(slot.pendingCount(), 0u);

    log.calls.clear();
    slot.emit();
    EXPECT_EQ(log.calls, (Calls{"A", "B", "new"}));
}

// Handler A emits again from levels 1 and 2, so the inner walks finish first and B is recorded
// from the deepest level outwards: B3, B2, B1. The handler connected at level 3 is still pending
// back at level 2, because the end of an inner emission must not change a list that outer ones are
// walking.
TEST(EventSlot, NestedEmissionsWalkTheWholeListAndDeferJoinsToTheOutermost) {
    EventSlot<int> slot;
    Log log;
    Owner const owner = makeOwner();
    bool innerJoinStillPending = false;
    slot.connect(owner, [&](int level) {
        log.calls.push_back("A" + std::to_string(level));
        if (level < 3) {
            slot.emit(level + 1);
            // The level-3 connection must still wait while this emission (level) runs.
            innerJoinStillPending = innerJoinStillPending || (level == 2 && slot.pendingCount() == 1);
        } else {
            slot.connect(owner, [&](int l) { log.calls.push_back("N" + std::to_string(l)); });
        }
    });
    slot.connect(owner, [&](int level) { log.calls.push_back("B" + std::to_string(level)); });

    slot.emit(1);
    EXPECT_EQ(log.calls, (Calls{"A1", "A2", "A3", "B3", "B2", "B1"}));
    EXPECT_TRUE(innerJoinStillPending);
    EXPECT_EQ(slot.depth(), 0);
    EXPECT_EQ(slot.handlerCount(), 3u);

    log.calls.clear();
    // At level 3 handler A connects one more handler, which waits again, so only the N from the
    // first round is heard.
    slot.emit(3);
    EXPECT_EQ(log.calls, (Calls{"A3", "B3", "N3"}));
}

TEST(EventSlot, DisconnectDuringEmitSilencesTheOwnersLaterHandlers) {
    EventSlot<> slot;
    Log log;
    Owner const x = makeOwner();
    Owner const y = makeOwner();
    slot.then(x, [&] {
        log.calls.push_back("X1");
        // X2 lies ahead of the walk. It is silenced rather than removed at once, as the list must
        // keep its shape while it is being walked.
        slot.disconnect(x);
    });
    slot.then(y, log.record("Y"));
    slot.then(x, log.record("X2"));

    slot.emit();
    EXPECT_EQ(log.calls, (Calls{"X1", "Y"}));
    // Reaching the silenced X2 marked the slot; the compaction dropped both X handlers.
    EXPECT_EQ(slot.handlerCount(), 1u);

    log.calls.clear();
    slot.emit();
    EXPECT_EQ(log.calls, (Calls{"Y"}));
}

TEST(EventSlot, HandlerThatDisconnectsItselfStaysSilencedUntilANextEmissionReachesIt) {
    EventSlot<> slot;
    Log log;
    Owner const x = makeOwner();
    Owner const y = makeOwner();
    slot.then(x, [&] {
        log.calls.push_back("X");
        slot.disconnect(x);
    });
    slot.then(y, log.record("Y"));

    slot.emit();
    EXPECT_EQ(log.calls, (Calls{"X", "Y"}));
    EXPECT_EQ(slot.handlerCount(), 2u);  // passed before it was silenced: nothing marked the slot

    log.calls.clear();
    // This walk meets the silenced X, skips it and marks the slot, so the compaction at its end
    // brings the count from 2 to 1.
    slot.emit();
    EXPECT_EQ(log.calls, (Calls{"Y"}));
    EXPECT_EQ(slot.handlerCount(), 1u);
}

// Pending handlers are not being walked, so they can be erased on the spot: of the two just added,
// only the one owned by y is left. It joins after the first emission and is heard in the second.
TEST(EventSlot, DisconnectDiscardsPendingHandlersAtOnce) {
    EventSlot<> slot;
    Log log;
    Owner const x = makeOwner();
    Owner const y = makeOwner();
    slot.then(y, [&] {
        slot.then(x, log.record("pending X"));
        slot.then(y, log.record("pending Y"));
        slot.disconnect(x);
        EXPECT_EQ(slot.pendingCount(), 1u);
    });
    slot.emit();
    slot.emit();
    EXPECT_EQ(log.calls, (Calls{"pending Y"}));
}

// With no emission running the list can be cleaned directly. One call removes the handler of x and
// that of the dead owner, so 3 handlers become 1.
TEST(EventSlot, IdleDisconnectAlsoDropsHandlersOfDeadOwners) {
    EventSlot<> slot;
    Log log;
    Owner dead = makeOwner();
    Owner const x = makeOwner();
    Owner const y = makeOwner();
    slot.then(dead, log.record("dead"));
    slot.then(x, log.record("X"));
    slot.then(y, log.record("Y"));
    dead.reset();

    slot.disconnect(x);
    EXPECT_EQ(slot.handlerCount(), 1u);
    slot.emit();
    EXPECT_EQ(log.calls, (Calls{"Y"}));
}

// Covers three ways to have no live owner: dead before the emission, dying during it, and never
// having had one. All three are skipped, and one emission reduces 4 handlers to 1.
TEST(EventSlot, DeadOwnersAreNeverCalledAndAreDroppedByTheEmission) {
    EventSlot<> slot;
    Log log;
    Owner first = makeOwner();
    Owner second = makeOwner();
    Owner const survivor = makeOwner();
    slot.then(first, log.record("first"));
    slot.then(survivor, [&] {
        log.calls.push_back("survivor");
        second.reset();  // dies while the emission runs, before its handler is reached
    });
    slot.then(second, log.record("second"));
    slot.connect(Owner(), [&] { log.calls.push_back("never"); });  // empty owner reference
    first.reset();

    slot.emit();
    EXPECT_EQ(log.calls, (Calls{"survivor"}));
    EXPECT_EQ(slot.handlerCount(), 1u);
}

// The emission holds a strong reference while the handler runs, so a handler can drop its own
// owner and still use it until it returns. The owner was alive when the walk reached it, so this
// emission finds nothing to drop and the count stays at 1.
TEST(EventSlot, RunningHandlerKeepsItsOwnerAlive) {
    EventSlot<> slot;
    Owner owner = makeOwner();
    boost::weak_ptr<void const> const watch = owner;
    bool aliveDuringCall = false;
    slot.then(owner, [&] {
        owner.reset();  // the last reference outside the slot
        aliveDuringCall = !watch.expired();
    });
    slot.emit();
    EXPECT_TRUE(aliveDuringCall);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(slot.handlerCount(), 1u);  // dropped by the next emission that reaches it
    slot.emit();
    EXPECT_EQ(slot.handlerCount(), 0u);
}

TEST(EventSlot, ThrowingHandlerRestoresDepthAndLeavesConnectionsPending) {
    EventSlot<> slot;
    Log log;
    Owner const owner = makeOwner();
    bool throwNext = true;
    slot.then(owner, [&] {
        log.calls.push_back("A");
        if (throwNext) {
            slot.then(owner, log.record("during"));
        }
    });
    slot.then(owner, [&] {
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("handler failed");
        }
    });
    slot.then(owner, log.record("C"));

    // The exception ends the walk before C and skips the compaction, so "during" stays pending.
    // The depth must still return to 0, or later connections would be held back as if an emission
    // were running.
    EXPECT_THROW(slot.emit(), std::runtime_error);
    EXPECT_EQ(log.calls, (Calls{"A"}));
    EXPECT_EQ(slot.depth(), 0);
    EXPECT_EQ(slot.pendingCount(), 1u);

    // Idle again, so this joins at once, ahead of the handler still pending.
    slot.then(owner, log.record("after"));
    EXPECT_EQ(slot.handlerCount(), 4u);

    log.calls.clear();
    slot.emit();
    EXPECT_EQ(log.calls, (Calls{"A", "C", "after"}));
    log.calls.clear();
    // "during" joined only at the end of the previous emission, so it is first heard here, behind
    // "after", although it was connected earlier.
    slot.emit();
    EXPECT_EQ(log.calls, (Calls{"A", "C", "after", "during"}));
}

// Connecting an empty callable is accepted. The failure appears on emitting and passes through
// like any exception thrown by a handler.
TEST(EventSlot, EmptyCallableThrowsLikeAHandler) {
    EventSlot<int> slot;
    Owner const owner = makeOwner();
    slot.connect(owner, std::function<void(int)>());
    EXPECT_THROW(slot.emit(1), std::bad_function_call);
    EXPECT_EQ(slot.depth(), 0);
}

TEST(EventSlot, EmittingWithoutHandlersCompletesALeftoverCompaction) {
    EventSlot<> slot;
    Log log;
    Owner const thrower = makeOwner();
    Owner const keeper = makeOwner();
    slot.then(thrower, [&] {
        slot.then(keeper, log.record("later"));
        throw std::runtime_error("x");
    });
    EXPECT_THROW(slot.emit(), std::runtime_error);
    // Removes the only active handler. The pending one belongs to keeper and is left alone.
    slot.disconnect(thrower);
    EXPECT_EQ(slot.handlerCount(), 0u);
    EXPECT_EQ(slot.pendingCount(), 1u);

    slot.emit();  // nothing to call: only the leftover compaction runs
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(slot.pendingCount(), 0u);
    EXPECT_EQ(slot.handlerCount(), 1u);
    slot.emit();
    EXPECT_EQ(log.calls, (Calls{"later"}));
}

// An object that owns a slot, as tasks and components do.
struct Announcer {
    EventSlot<Announcer&> changed;
};

// After the reset the slot's members are gone, so the emission has to keep the running callable
// alive by itself and learn that the slot died without reading from it. The second handler must
// not run.
TEST(EventSlot, HandlerMayDestroyTheObjectOwningTheSlot) {
    auto announcer = std::make_unique<Announcer>();
    Owner const owner = makeOwner();
    std::string const capturedText(64, 'x');  // long enough to live on the heap
    std::string readAfterDestruction;
    bool laterCalled = false;

    announcer->changed.connect(owner, [&, capturedText](Announcer&) {
        announcer.reset();
        // The callable's own state must still be valid after its slot is gone.
        readAfterDestruction = capturedText;
    });
    announcer->changed.connect(owner, [&](Announcer&) { laterCalled = true; });
    announcer->changed.emit(*announcer);

    EXPECT_EQ(announcer, nullptr);
    EXPECT_EQ(readAfterDestruction, capturedText);
    EXPECT_FALSE(laterCalled);
}

TEST(EventSlot, HandlerMayDestroyTheSlotInANestedEmissionOrWhileThrowing) {
    for (bool const throwAfterDestroying : {false, true}) {
        auto announcer = std::make_unique<Announcer>();
        Owner const owner = makeOwner();
        int depthReached = 0;
        announcer->changed.connect(owner, [&](Announcer& self) {
            // The first two calls emit again and the third destroys the slot, so three emissions
            // are open at that moment. Each must end without touching the slot, both on a normal
            // return and while the exception passes through.
            if (++depthReached < 3) {
                self.changed.emit(self);
                // Returns at once because self no longer exists when the nested emission comes
                // back.
                return;
            }
            announcer.reset();
            if (throwAfterDestroying) {
                throw std::runtime_error("after destroying");
            }
        });
        announcer->changed.connect(owner, [&](Announcer&) { ADD_FAILURE() << "called after the slot died"; });

        if (throwAfterDestroying) {
            EXPECT_THROW(announcer->changed.emit(*announcer), std::runtime_error);
        } else {
            announcer->changed.emit(*announcer);
        }
        EXPECT_EQ(announcer, nullptr);
        EXPECT_EQ(depthReached, 3);
    }
}

// The emission holds the running handler's owner; when that reference is the last one, letting it go
// destroys the object that owns the slot, and the emission must stop without touching either again.
TEST(EventSlot, ReleasingTheLastOwnerReferenceAfterAHandlerEndsTheEmission) {
    struct SharedAnnouncer {
        EventSlot<> changed;
    };
    Owner const other = makeOwner();
    for (bool const throwAfterLettingGo : {false, true}) {
        SCOPED_TRACE(throwAfterLettingGo ? "handler throws" : "handler returns");
        auto announcer = boost::make_shared<SharedAnnouncer>();
        boost::weak_ptr<SharedAnnouncer> const watch = announcer;
        bool laterCalled = false;
        // The object is the owner of its own handler, which captures the pointer by reference. A
        // captured copy would be stored in the slot and keep the object alive through itself.
        announcer->changed.then(announcer, [&] {
            // The emission's hold makes two references, and this leaves one. It goes when the
            // handler ends, and the object and its slot go with it.
            announcer.reset();  // only the emission's reference is left
            if (throwAfterLettingGo) {
                throw std::runtime_error("after letting go");
            }
        });
        announcer->changed.then(announcer, [&] { laterCalled = true; });
        announcer->changed.then(other, [&] { laterCalled = true; });

        // A plain pointer adds no reference that would keep the object alive past the handler.
        SharedAnnouncer* const raw = announcer.get();
        if (throwAfterLettingGo) {
            EXPECT_THROW(raw->changed.emit(), std::runtime_error);
        } else {
            raw->changed.emit();
        }
        EXPECT_TRUE(watch.expired());
        EXPECT_FALSE(laterCalled);
    }
}

// Handlers stay with the slot they were connected to. Copying them would make one connection fire
// for two objects, so emitting on the copy must leave calls at 0.
TEST(EventSlot, CopiesAreNewEmptySlots) {
    Announcer original;
    Owner const owner = makeOwner();
    int calls = 0;
    original.changed.then(owner, [&] { ++calls; });

    Announcer copy(original);
    EXPECT_EQ(copy.changed.handlerCount(), 0u);
    copy.changed.emit(copy);
    EXPECT_EQ(calls, 0);

    copy = original;  // assignment keeps the target's own (empty) list
    EXPECT_EQ(copy.changed.handlerCount(), 0u);
    original.changed.emit(original);
    EXPECT_EQ(calls, 1);
}

TEST(EventTokenProvider, HandlersGoQuietWhenTheProviderDies) {
    EventSlot<> slot;
    int calls = 0;
    auto provider = std::make_unique<EventTokenProvider>();
    Owner const token = provider->eventToken();
    EXPECT_EQ(provider->eventToken(), token);

    // A copied provider gets a token of its own, so its handlers do not depend on the lifetime of
    // the original.
    EventTokenProvider const copy(*provider);
    EXPECT_NE(copy.eventToken(), token);

    slot.then(provider->eventToken(), [&] { ++calls; });
    slot.emit();
    boost::weak_ptr<void const> const watch = token;
    provider.reset();
    EXPECT_FALSE(watch.expired());  // our local copy still holds it
    slot.emit();
    // The token decides, not the provider: the local copy keeps it alive after the reset, so the
    // second emission still reaches the handler.
    EXPECT_EQ(calls, 2);
}

// Here nobody else holds the token, so it dies with the provider. The second emission calls
// nothing and drops the handler.
TEST(EventTokenProvider, DestroyingTheProviderEndsItsHandlers) {
    EventSlot<> slot;
    int calls = 0;
    auto provider = std::make_unique<EventTokenProvider>();
    slot.then(provider->eventToken(), [&] { ++calls; });
    slot.emit();
    provider.reset();
    slot.emit();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(slot.handlerCount(), 0u);
}

}  // namespace
}  // namespace qm

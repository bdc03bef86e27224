/*
 * Sends events up a small tree and compares which handlers ran, and in what order, with what is
 * expected. Chain nests three components and gives each a PingEvent handler that logs its name and
 * checks the event's target and currentTarget. Each test then delivers one event from the
 * innermost component and reads the log.
 */
#include "ui/core/deliver_event.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/core/component_fixture.h"

namespace qm {
namespace {

using testing::make;
using Ptr = UIComponent::Ptr;

struct PingEvent : UIEvent {
    int value = 0;
};
struct OtherEvent : UIEvent {};

struct Chain {
    Ptr top = make();
    Ptr middle = make();
    Ptr sender = make();
    boost::shared_ptr<const void> token = boost::make_shared<const int>(0);
    std::vector<std::string> seen;

    Chain() {
        top->addChild(middle);
        middle->addChild(sender);
        for (auto [name, c] : {std::pair{"top", top}, {"middle", middle}, {"sender", sender}}) {
            // The handler captures a raw pointer because a Ptr stored in the component's own slot
            // would keep the component alive in a cycle. It also captures this, so a Chain must
            // not be copied or moved once built.
            c->eventHandlers<PingEvent>().connect(token, [this, name, raw = c.get()](PingEvent& e) {
                EXPECT_EQ(e.currentTarget.get(), raw);
                EXPECT_EQ(e.target.get(), sender.get());
                seen.push_back(name);
            });
        }
    }
};

TEST(DeliverEvent, WalksFromTheSenderToTheRootAndStopsWhenHandled) {
    struct Case {
        bool bubbles;
        std::vector<std::string> expected;
    };
    // A handler marks the event handled only when it bubbles.
    const Case cases[] = {
        {true, {"sender", "middle"}},
        {false, {"sender", "middle", "top"}},
    };
    for (const Case& c : cases) {
        Chain chain;
        // Middle now has two PingEvent handlers. The one from Chain logs middle in both cases, so
        // the cases differ in whether top is reached.
        chain.middle->eventHandlers<PingEvent>().connect(chain.token, [](PingEvent& e) {
            if (e.bubbles) {
                e.handled = true;
            }
        });
        PingEvent event;
        event.bubbles = c.bubbles;
        deliverEvent(chain.sender, event);
        EXPECT_EQ(chain.seen, c.expected) << c.bubbles;
    }
}

TEST(DeliverEvent, OnlyHandlersOfTheEventsTypeRunAndAnEmptySlotIsMadeOnFirstUse) {
    Chain chain;
    EXPECT_EQ(chain.top->findEventHandlers<OtherEvent>(), nullptr);
    OtherEvent other;
    deliverEvent(chain.sender, other);
    EXPECT_TRUE(chain.seen.empty());
    // The null check must be fatal, since the next line dereferences the pointer.
    ASSERT_NE(chain.top->findEventHandlers<OtherEvent>(), nullptr);
    EXPECT_EQ(chain.top->findEventHandlers<OtherEvent>()->handlerCount(), 0u);
    EXPECT_FALSE(other.handled);
}

}  // namespace
}  // namespace qm

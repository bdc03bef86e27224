/*
 * Checks the component tree and what hangs on it: attachment to a UI, visibility, window
 * coordinates, focus, capture and event slots. The tests build small trees, connect counters or
 * logs to the signals, make a change and compare the resulting state and the events, in some cases
 * including their order. Layout and visibility events are counted after processPendingUpdates(),
 * so tests that count them run one pass to clear what the setup left and another after the change.
 */
#include "ui/core/ui_component.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/smart_ptr/bad_weak_ptr.hpp>

#include "tests/ui/core/component_fixture.h"
#include "ui/core/drag_handler.h"
#include "ui/core/focus_event.h"
#include "ui/core/mouse_event.h"
#include "ui/core/ui.h"

namespace qm {
namespace {

using testing::Counter;
using testing::make;
using testing::makeUI;
using Events = std::vector<std::string>;

// Records the attachment events of a component, in order.
struct AttachmentLog {
    boost::shared_ptr<const void> token = boost::make_shared<const int>(0);
    Events events;
    // The slots keep a pointer to this log, so it must not be copied or moved once it watches
    // something. Events of several components go into one list, which is what lets a test check
    // their order across the tree.
    void watch(UIComponent& c, const std::string& name) {
        c.willDetach.connect(token, [this, name](UIComponent&, boost::shared_ptr<UI>) {
            events.push_back("willDetach " + name);
        });
        c.detached.connect(token, [this, name](UIComponent&, boost::shared_ptr<UI>) {
            events.push_back("detached " + name);
        });
        c.attached.connect(token, [this, name](UIComponent&, boost::shared_ptr<UI>) {
            events.push_back("attached " + name);
        });
    }
};

// Builds two children in its constructor, before any shared pointer owns it.
class Composite : public UIComponent {
  public:
    Composite() {
        addChild(make());
        addChild(make());
    }
};

// Tries to hand out a shared pointer to itself while it is being destroyed.
class AddsWhileDying : public UIComponent {
  public:
    explicit AddsWhileDying(bool& threw) : threw_(threw) {}
    ~AddsWhileDying() override {
        // The exception must be caught here: destructors are noexcept by default, so letting it
        // out would end the program through std::terminate.
        try {
            // Adding a child needs a shared pointer to this component, and by now its last owner
            // is gone.
            addChild(make());
        } catch (const boost::bad_weak_ptr&) {
            threw_ = true;
        }
    }

  private:
    bool& threw_;
};

TEST(UIComponentTree, ChildrenAddedBeforeAnyOwnerStayAttachedAfterAdoption) {
    const auto composite = make<Composite>();
    ASSERT_EQ(composite->children().size(), 2u);
    // The parent link was made before a shared pointer existed, yet it has to yield the one that
    // make() created afterwards.
    for (const auto& child : composite->children()) {
        EXPECT_EQ(child->parent(), composite);
    }
    const auto ui = makeUI();
    ui->root()->addChild(composite);
    EXPECT_EQ(composite->children()[1]->ui(), ui);
}

TEST(UIComponentTree, AComponentWhoseOwnersAreGoneThrowsBadWeakPtr) {
    bool threw = false;
    // The reset drops the only owner, so the destructor has run and set the flag before the next
    // line.
    make<AddsWhileDying>(threw).reset();
    EXPECT_TRUE(threw);
}

TEST(UIComponentTree, AddingToItselfOrADescendantIsRefused) {
    const auto a = make();
    const auto b = make();
    a->addChild(b);
    EXPECT_THROW(a->addChild(a), std::invalid_argument);
    EXPECT_THROW(b->addChild(a), std::invalid_argument);
    EXPECT_THROW(b->insertChild(0, a), std::invalid_argument);
    EXPECT_EQ(a->children().size(), 1u);
    EXPECT_TRUE(b->children().empty());
}

TEST(UIComponentTree, ChildOfADetachedParentIsAttachedWithItAndItsTickRegistered) {
    const auto ui = makeUI();
    const auto parent = make();
    const auto child = make();
    Counter ticks;
    ticks.watch(child->ticked);
    // Asked for while the child has no UI, the tick stays pending and the first frame does not
    // deliver it. Attaching the parent registers it, the next frame delivers it once, and the
    // request is then used up.
    child->requestTick();
    parent->addChild(child);
    EXPECT_EQ(child->ui(), nullptr);
    ui->frame(0.016f);
    EXPECT_EQ(ticks.count, 0);

    ui->root()->addChild(parent);
    EXPECT_EQ(child->ui(), ui);
    ui->frame(0.016f);
    EXPECT_EQ(ticks.count, 1);
    EXPECT_FALSE(child->tickPending());
}

TEST(UIComponentTree, InsertChildPlacesBeforeTheIndexAndAppendsPastTheEnd) {
    const auto parent = make();
    const auto a = make();
    const auto b = make();
    const auto c = make();
    std::vector<int> indexes;
    const auto token = boost::make_shared<const int>(0);
    parent->childAdded.connect(token,
                               [&](UIComponent&, int index, UIComponent::Ptr) { indexes.push_back(index); });
    // Here a goes to 0; 7 is past the end, so b is appended at 1; c goes in front at 0, which
    // gives c, a, b. The signal reports the index used, not the one asked for. A negative index
    // throws instead of being clamped.
    parent->insertChild(0, a);
    parent->insertChild(7, b);
    parent->insertChild(0, c);
    EXPECT_EQ(parent->children(), (std::vector<UIComponent::Ptr>{c, a, b}));
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 0}));
    EXPECT_THROW(parent->insertChild(-1, make()), std::out_of_range);
}

TEST(UIComponentTree, RemoveAllChildrenDetachesWithoutChildRemoved) {
    const auto ui = makeUI();
    const auto parent = make();
    ui->root()->addChild(parent);
    const auto a = make();
    const auto b = make();
    parent->addChild(a);
    parent->addChild(b);
    Counter removed;
    removed.watch(parent->childRemoved);
    parent->removeAllChildren();
    // Whoever keeps a list by childRemoved is not told in this case, although the children lose
    // both parent and UI.
    EXPECT_EQ(removed.count, 0);
    EXPECT_TRUE(parent->children().empty());
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(b->ui(), nullptr);
}

TEST(UIComponentTree, RemovingAStrangerOnlyInvalidatesLayout) {
    const auto ui = makeUI();
    const auto parent = make();
    const auto other = make();
    const auto stranger = make();
    ui->root()->addChild(parent);
    ui->root()->addChild(other);
    other->addChild(stranger);
    ui->processPendingUpdates();
    ASSERT_FALSE(parent->hasPendingChanges());

    Counter removed;
    removed.watch(parent->childRemoved);
    Counter layouts;
    layouts.watch(parent->onChange(changeKeys::layout));
    Counter sizes;
    sizes.watch(parent->onChange(changeKeys::size));
    // The stranger keeps its real parent and its UI, but the parent asked still gets one layout
    // change, without a change of size.
    parent->removeChild(stranger);
    EXPECT_EQ(removed.count, 0);
    EXPECT_EQ(stranger->parent(), other);
    EXPECT_EQ(stranger->ui(), ui);
    ui->processPendingUpdates();
    EXPECT_EQ(layouts.count, 1);
    EXPECT_EQ(sizes.count, 0);
}

TEST(UIComponentTree, RemoveChildEmitsTheIndexItHad) {
    const auto parent = make();
    const auto a = make();
    const auto b = make();
    parent->addChild(a);
    parent->addChild(b);
    int index = -1;
    const auto token = boost::make_shared<const int>(0);
    parent->childRemoved.connect(token, [&](UIComponent&, int at, UIComponent::Ptr) { index = at; });
    // The argument refers into the list that removeChild changes.
    parent->removeChild(parent->children()[1]);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(parent->children(), (std::vector<UIComponent::Ptr>{a}));
    EXPECT_EQ(b->parent(), nullptr);
}

TEST(UIComponentTree, MovingBetweenParentsDetachesThenAttachesAndEmptiesTheOldList) {
    const auto ui = makeUI();
    const auto first = make();
    const auto second = make();
    const auto child = make();
    const auto grandchild = make();
    ui->root()->addChild(first);
    ui->root()->addChild(second);
    first->addChild(child);
    child->addChild(grandchild);
    AttachmentLog log;
    log.watch(*child, "child");
    log.watch(*grandchild, "grandchild");

    // The whole subtree first hears willDetach, then detached, then attached, and in each round
    // the parent comes before its child.
    second->addChild(child);
    EXPECT_TRUE(first->children().empty());
    EXPECT_EQ(second->children(), (std::vector<UIComponent::Ptr>{child}));
    EXPECT_EQ(child->parent(), second);
    EXPECT_EQ(log.events, (Events{"willDetach child", "willDetach grandchild", "detached child",
                                  "detached grandchild", "attached child", "attached grandchild"}));

    // Removing the old parent later must not detach the child from its new one.
    first->removeFromParent();
    EXPECT_EQ(child->ui(), ui);

    log.events.clear();
    child->removeFromParent();
    // The second call finds no parent and must add no events.
    child->removeFromParent();
    EXPECT_EQ(log.events,
              (Events{"willDetach child", "willDetach grandchild", "detached child", "detached grandchild"}));
}

TEST(UIComponentTree, WillDetachIsEmittedOncePerAttachment) {
    const auto ui = makeUI();
    const auto parent = make();
    const auto child = make();
    const auto elsewhere = make();
    ui->root()->addChild(elsewhere);
    parent->addChild(child);
    ui->root()->addChild(parent);
    AttachmentLog log;
    log.watch(*child, "child");
    const auto token = boost::make_shared<const int>(0);
    // While its parent leaves, the child moves elsewhere in the same UI: it was told once already.
    child->willDetach.connect(token, [&](UIComponent&, boost::shared_ptr<UI>) {
        // The check matters for the second half: when the child is later removed from elsewhere,
        // its parent is no longer the old one, so the handler does not add it back while it
        // leaves.
        if (child->parent() == parent) {
            elsewhere->addChild(child);
        }
    });
    // The handler moves the child during this call. The move brings detached and attached, but no
    // second willDetach, as the child had already been told for this attachment.
    parent->removeFromParent();
    EXPECT_EQ(log.events, (Events{"willDetach child", "detached child", "attached child"}));
    EXPECT_EQ(child->parent(), elsewhere);

    // A new attachment is told again.
    log.events.clear();
    child->removeFromParent();
    EXPECT_EQ(log.events, (Events{"willDetach child", "detached child"}));
}

TEST(UIComponentTree, IsDescendantOfWalksTheParents) {
    const auto a = make();
    const auto b = make();
    const auto c = make();
    a->addChild(b);
    b->addChild(c);
    // The second argument says whether a component counts as its own descendant; it makes no
    // difference between two distinct components.
    EXPECT_TRUE(c->isDescendantOf(a, false));
    EXPECT_TRUE(c->isDescendantOf(c.get(), true));
    EXPECT_FALSE(c->isDescendantOf(c.get(), false));
    EXPECT_FALSE(a->isDescendantOf(c, true));
}

TEST(UIComponentTree, ADyingComponentNeverQueuesItself) {
    int requests = 0;
    int detachedChildren = 0;
    const auto token = boost::make_shared<const int>(0);
    {
        // Not owned by a shared pointer, so its root is still attached while it is torn down.
        UI ui;
        // This local pointer goes before the UI does, being declared after it, so the root holds
        // the child when the UI is torn down.
        const auto child = make();
        ui.root()->addChild(child);
        ui.processPendingUpdates();
        // Connected after the pass, so a request can come only from the teardown. The counters and
        // the token live outside the block because the signals can still fire while it ends.
        ui.updateRequested.connect(token, [&] { ++requests; });
        child->detached.connect(token, [&](UIComponent&, boost::shared_ptr<UI>) { ++detachedChildren; });
    }
    EXPECT_EQ(detachedChildren, 1);
    EXPECT_EQ(requests, 0);
}

TEST(UIComponentVisibility, SetVisibleTable) {
    struct Case {
        // 0 is visible, 1 is hidden but still taking space, 2 is hidden and taking none.
        std::int32_t from;
        bool visible;
        // Matters only when hiding: {2, true, true} still ends at 0.
        bool collapse;
        std::int32_t expected;
    };
    const Case cases[] = {
        {0, false, false, 1}, {0, false, true, 2}, {2, false, false, 1}, {1, false, true, 2},
        {1, true, false, 0},  {2, true, true, 0},  {0, true, false, 0},  {1, false, false, 1},
    };
    for (const Case& c : cases) {
        const auto ui = makeUI();
        const auto parent = make();
        const auto component = make();
        const auto child = make();
        ui->root()->addChild(parent);
        parent->addChild(component);
        component->addChild(child);
        component->setVisibility(c.from);
        ui->processPendingUpdates();
        Counter own;
        own.watch(component->visibilityChanged);
        Counter below;
        below.watch(child->visibilityChanged);
        Counter parentLayout;
        parentLayout.watch(parent->onChange(changeKeys::layout));

        component->setVisible(c.visible, c.collapse);
        ui->processPendingUpdates();
        // One change brings one event each on the component, its child and the parent's layout,
        // even from 0 to 1, where the component takes space before and after. Setting the state it
        // already has brings none.
        const int expectedEvents = c.from == c.expected ? 0 : 1;
        EXPECT_EQ(component->visibility(), c.expected) << c.from << c.visible << c.collapse;
        EXPECT_EQ(own.count, expectedEvents);
        EXPECT_EQ(below.count, expectedEvents);
        EXPECT_EQ(parentLayout.count, expectedEvents);
        EXPECT_EQ(component->takesSpace(), c.expected != 2);
        EXPECT_EQ(component->isVisible(), c.expected == 0);
    }
}

TEST(UIComponentVisibility, IsShownNeedsEveryAncestorVisible) {
    const auto grandparent = make();
    const auto parent = make();
    const auto child = make();
    grandparent->addChild(parent);
    parent->addChild(child);
    EXPECT_TRUE(child->isShown());
    grandparent->setVisible(false);
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(child->isShown());
    grandparent->setVisible(true);
    child->setVisible(false, true);
    EXPECT_FALSE(child->isShown());
}

TEST(UIComponentCoordinates, WindowRectOfTheRootIgnoresItsPositionAndTransform) {
    const auto ui = makeUI();
    const auto root = ui->root();
    // Neither the offset nor the scale of 3 shows in the result: the root's rectangle starts at
    // the window's origin and keeps its 100 x 100 size.
    root->setPosition(30, 40);
    root->setTransform(gfx::Matrix::scale(3, 3));
    EXPECT_EQ(root->windowRect(), gfx::Rect::makeWH(100, 100));
}

TEST(UIComponentCoordinates, WindowRectFollowsPositionsAndTransforms) {
    const auto ui = makeUI();
    const auto panel = make();
    const auto item = make();
    ui->root()->addChild(panel);
    panel->addChild(item);
    panel->setPosition(10, 20);
    panel->setFixedSize(200, 200);
    item->setPosition(5, 6);
    item->setFixedSize(30, 10);
    EXPECT_EQ(item->windowRect(), gfx::Rect::makeXYWH(15, 26, 30, 10));
    EXPECT_EQ(item->toWindow({1, 2}), (gfx::Point{16, 28}));
    EXPECT_EQ(item->fromWindow({16, 28}), (gfx::Point{1, 2}));

    // The panel's transform applies after the item's translation, before the panel's own.
    panel->setTransform(gfx::Matrix::scale(2, 2));
    // The item's offset is scaled as well as its size: 10 + 5 * 2 = 20, 20 + 6 * 2 = 32, and 30 x
    // 10 becomes 60 x 20.
    EXPECT_EQ(item->windowRect(), gfx::Rect::makeXYWH(20, 32, 60, 20));
    // A quarter turn of the item about its own origin.
    panel->setTransform(gfx::Matrix());
    item->setTransform(gfx::Matrix::rotateSinCos(1, 0));
    // The turn maps (x, y) to (-y, x), so the 30 x 10 item covers x -10 to 0 and y 0 to 30 about
    // its origin at (15, 26).
    EXPECT_EQ(item->windowRect(), gfx::Rect::makeLTRB(5, 26, 15, 56));
}

TEST(UIComponentCoordinates, UiScaleIsOneWhileDetached) {
    const auto ui = makeUI();
    const auto c = make();
    EXPECT_EQ(c->uiScale(), 1.0f);
    ui->setScale(1.5f);
    ui->setBackingScale(2);
    ui->root()->addChild(c);
    EXPECT_EQ(c->uiScale(), 3.0f);
}

TEST(UIComponentFocus, FocusRoutesLostAndGainedAndLeavingTheUIClearsIt) {
    const auto ui = makeUI();
    const auto a = make();
    const auto b = make();
    ui->root()->addChild(a);
    ui->root()->addChild(b);
    Events events;
    const auto token = boost::make_shared<const int>(0);
    const auto watch = [&](UIComponent& c, const std::string& name) {
        for (int type = 0; type < UIComponent::kFocusEventTypes; ++type) {
            for (int phase = 0; phase < 2; ++phase) {
                // The name, type and phase are captured by value, because the parameters and loop
                // variables are gone when an event arrives.
                c.focusEvents(type, phase).connect(token, [&events, name, type, phase](FocusEvent&) {
                    events.push_back(name + (type == FocusEvent::kGained ? " gained" : " lost") +
                                     (phase == UIComponent::kCapturePhase ? " capture" : ""));
                });
            }
        }
    };
    watch(*ui->root(), "root");
    watch(*a, "a");
    watch(*b, "b");

    a->focus();
    // The old holder hears the whole loss, on the way down and up, before the new one hears of its
    // gain. The root is on both paths and sees both.
    b->focus();
    EXPECT_EQ(ui->focused(), b);
    EXPECT_EQ(events, (Events{"root gained capture", "a gained capture", "a gained", "root gained",
                              "root lost capture", "a lost capture", "a lost", "root lost",
                              "root gained capture", "b gained capture", "b gained", "root gained"}));

    b->removeFromParent();
    EXPECT_EQ(ui->focused(), nullptr);
    const auto detached = make();
    detached->focus();
    EXPECT_EQ(ui->focused(), nullptr);
}

TEST(UIComponentFocus, LeavingTheUIEndsACaptureHeldInTheRemovedSubtree) {
    // The capture is held once by the panel that is removed and once by a child below it, since
    // leaving has to look through the whole subtree and not just at its top.
    for (const bool byChild : {false, true}) {
        const auto ui = makeUI();
        ui->root()->setFixedSize(100, 100);
        const auto panel = make();
        const auto child = make();
        panel->setFixedSize(50, 50);
        child->setFixedSize(20, 20);
        ui->root()->addChild(panel);
        panel->addChild(child);
        ui->processPendingUpdates();
        DragHandler press;
        press.attach(byChild ? child : panel);
        int released = 0;
        const auto token = boost::make_shared<const int>(0);
        press.released.connect(token, [&](DragHandler&, MouseEvent&) { ++released; });
        // On the child, or on the panel beside it.
        ui->dispatchMouseMoveTo(byChild ? 10 : 30, byChild ? 10 : 30);
        ui->dispatchMouseDown(0);
        ASSERT_TRUE(press.isActive()) << byChild;

        panel->removeFromParent();
        EXPECT_EQ(ui->captured(), nullptr) << byChild;
        // Ending the capture also ends the press, so the handler reports its release once though
        // the button never came up.
        EXPECT_FALSE(press.isActive()) << byChild;
        EXPECT_EQ(released, 1) << byChild;
        // The window answers again: the next press reaches the tree that is left.
        int rootDowns = 0;
        ui->root()
            ->mouseEvents(MouseEvent::kButtonDown, UIComponent::kBubblePhase)
            .connect(token, [&](MouseEvent&) { ++rootDowns; });
        // No move comes in between, so the press has to reach the root although the last move was
        // made over the removed tree.
        ui->dispatchMouseDown(0);
        EXPECT_EQ(rootDowns, 1) << byChild;
    }
}

TEST(UIComponentInput, SlotsAreKeptPerKindAndPhase) {
    const auto c = make();
    // Comparing addresses shows that the slots differ by kind and by phase and that asking again
    // gives the same one. Numbers outside the range throw: 8 is past the mouse kinds and 2 past
    // the phases.
    EXPECT_NE(&c->mouseEvents(3, 0), &c->mouseEvents(3, 1));
    EXPECT_NE(&c->mouseEvents(3, 1), &c->mouseEvents(4, 0));
    EXPECT_EQ(&c->keyEvents(2, 1), &c->keyEvents(2, 1));
    EXPECT_THROW(c->mouseEvents(8, 0), std::out_of_range);
    EXPECT_THROW(c->keyEvents(0, 2), std::out_of_range);
    EXPECT_THROW(c->focusEvents(-1, 0), std::out_of_range);

    struct Custom {};
    // Looking up handlers of a type does not create them; eventHandlers() does, and a later lookup
    // returns that same slot. Another type is still not found.
    EXPECT_EQ(c->findEventHandlers<Custom>(), nullptr);
    EventSlot<Custom&>& slot = c->eventHandlers<Custom>();
    EXPECT_EQ(c->findEventHandlers<Custom>(), &slot);
    EXPECT_EQ(c->findEventHandlers<FocusEvent>(), nullptr);
}

}  // namespace
}  // namespace qm

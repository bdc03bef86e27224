/*
 * Follows changes through the component tree: keys recorded by invalidate wait until
 * processPendingUpdates, which then fires the listeners registered for them. The first tests cover
 * listener slots and what happens when handlers add listeners or throw, the next ones the recorded
 * keys across detaching and the first pass, and the last ones how style values pass from parent to
 * child. Most start from Settled and connect counters afterwards, because a component's first pass
 * fires its listeners whatever was recorded.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/core/component_fixture.h"
#include "ui/core/style_tags.h"

namespace qm {
namespace {

using testing::Counter;
using testing::make;
using testing::makeUI;

// An attached component whose first pass has run, so that only later keys count.
struct Settled {
    boost::shared_ptr<UI> ui = makeUI();
    UIComponent::Ptr component = make();
    Settled() {
        ui->root()->addChild(component);
        // Without this pass the first update in a test would fire every listener and the counts
        // would say nothing about single keys.
        ui->processPendingUpdates();
    }
};

// The key list works as a set: order does not matter, but one key fewer is another slot. The
// address of any variable can be a key, which is how a component's own members are watched.
TEST(ChangeListeners, TheSameKeysInAnyOrderShareOneSlot) {
    const auto c = make();
    int member = 0;
    EventSlot<UIComponent&>& first = c->onChange({changeKeys::size, &member, changeKeys::bounds});
    EventSlot<UIComponent&>& second = c->onChange({changeKeys::bounds, changeKeys::size, &member});
    EventSlot<UIComponent&>& other = c->onChange({changeKeys::bounds, changeKeys::size});
    EXPECT_EQ(&first, &second);
    EXPECT_NE(&first, &other);
    // The form taking a single key finds the same slot as a list with one entry.
    EXPECT_EQ(&c->onChange(changeKeys::layout), &c->onChange(std::vector<ChangeKey>{changeKeys::layout}));
}

TEST(ChangeListeners, ASlotKeepsItsHandlersWhenMoreListenersAreMade) {
    Settled s;
    Counter counter;
    counter.watch(s.component->onChange(changeKeys::scroll));
    // Fifty distinct addresses make fifty more listeners, enough to make a growing list move its
    // contents; the slot connected earlier has to survive that with its handler.
    std::vector<int> members(50);
    for (int& member : members) {
        s.component->onChange(&member);
    }
    s.component->invalidate(changeKeys::scroll);
    s.ui->processPendingUpdates();
    EXPECT_EQ(counter.count, 1);
}

// Both keys are already recorded when the scroll handler runs, yet the listener it makes for
// &member is left out of the update in progress. A fresh invalidate is needed for it to fire.
TEST(ChangeListeners, AListenerMadeInAHandlerFiresFromTheNextUpdate) {
    Settled s;
    int member = 0;
    Counter late;
    const auto token = boost::make_shared<const int>(0);
    s.component->onChange(changeKeys::scroll).connect(token, [&](UIComponent& c) {
        late.watch(c.onChange(&member));
    });
    s.component->invalidate(changeKeys::scroll);
    s.component->invalidate(&member);
    s.ui->processPendingUpdates();
    EXPECT_EQ(late.count, 0);

    s.component->invalidate(&member);
    s.ui->processPendingUpdates();
    EXPECT_EQ(late.count, 1);
}

TEST(ChangeListeners, SizeAndBoundsTogetherFireOnce) {
    Settled s;
    Counter counter;
    counter.watch(s.component->onChange({changeKeys::size, changeKeys::bounds}));
    s.component->setFixedSize(40, 30);
    s.ui->processPendingUpdates();
    // Resizing records both keys, but the slot is shared by them and fires once per update, not
    // once per key.
    EXPECT_EQ(counter.count, 1);
    // Moving leaves the size alone, so this shows that one key of the list is enough to fire the
    // slot.
    s.component->setPosition(7, 7);
    s.ui->processPendingUpdates();
    EXPECT_EQ(counter.count, 2);
}

TEST(ChangeListeners, AThrowingHandlerLeavesTheComponentUsable) {
    Settled s;
    int member = 0;
    const auto token = boost::make_shared<const int>(0);
    bool thrown = false;
    s.component->onChange(changeKeys::scroll).connect(token, [&](UIComponent& c) {
        // Fails only on the first call, so the second update can finish even if the scroll handler
        // were to run again.
        if (!thrown) {
            thrown = true;
            c.onChange(&member);
            throw std::runtime_error("handler failed");
        }
    });
    Counter counter;
    s.component->invalidate(changeKeys::scroll);
    EXPECT_THROW(s.ui->processPendingUpdates(), std::runtime_error);
    // The listener made inside the failed handler joined the list, and nesting is back to 0: a
    // listener made now is live at once.
    counter.watch(s.component->onChange(&member));
    s.component->invalidate(&member);
    s.ui->processPendingUpdates();
    EXPECT_EQ(counter.count, 1);
}

TEST(ChangeSets, ADetachedComponentsKeysAreProcessedOnAttach) {
    const auto ui = makeUI();
    const auto c = make();
    int member = 0;
    ui->root()->addChild(c);
    // The first pass is done before detaching, so the later firing comes from the recorded key and
    // not from a first pass.
    ui->processPendingUpdates();
    c->removeFromParent();
    Counter counter;
    counter.watch(c->onChange(&member));
    c->invalidate(&member);
    // The component is outside the tree, so this update does not reach it, and its key must stay
    // recorded instead of being lost.
    ui->processPendingUpdates();
    EXPECT_EQ(counter.count, 0);
    EXPECT_TRUE(c->hasPendingChanges());

    ui->root()->addChild(c);
    ui->processPendingUpdates();
    EXPECT_EQ(counter.count, 1);
    EXPECT_FALSE(c->hasPendingChanges());
}

TEST(ChangeSets, TheFirstPassFiresEveryListenerAndLaterOnlyTheRecordedKeys) {
    const auto ui = makeUI();
    const auto c = make();
    int a = 0;
    int b = 0;
    Counter onA;
    onA.watch(c->onChange(&a));
    Counter onB;
    onB.watch(c->onChange(&b));
    ui->root()->addChild(c);
    // Neither key was invalidated, so both counts come from the first pass alone.
    ui->processPendingUpdates();
    EXPECT_EQ(onA.count, 1);
    EXPECT_EQ(onB.count, 1);
    EXPECT_TRUE(c->textPaintDirty());

    c->invalidate(&b);
    ui->processPendingUpdates();
    EXPECT_EQ(onA.count, 1);
    EXPECT_EQ(onB.count, 2);
}

TEST(ChangeSets, ParentlessLayoutPlacesAtTheMargins) {
    const auto ui = makeUI();
    // The margin arguments start with the top and end with the left, so (3, 0, 0, 12) places the
    // component at x 12, y 3.
    ui->root()->setMargin(3, 0, 0, 12);
    ui->processPendingUpdates();
    EXPECT_EQ(ui->root()->position(), (gfx::Point{12, 3}));
    const auto loose = make();
    loose->setMargin(5, 0, 0, 9);
    // This component belongs to no tree, so no update would visit it and its changes are processed
    // by a direct call.
    loose->processChanges();
    EXPECT_EQ(loose->position(), (gfx::Point{9, 5}));
}

// The parent's colour goes into the child's inherited slot even while an explicit value hides it.
// Clearing the explicit value therefore shows 0xFF445566, the parent's latest colour, at once.
TEST(StylesOnTheTree, AnExplicitChildColourSurvivesAParentChange) {
    Settled s;
    const auto child = make();
    s.component->addChild(child);
    child->setStyle<styles::TextColor>(0xFF112233);
    s.component->setStyle<styles::TextColor>(0xFFAABBCC);
    s.ui->processPendingUpdates();
    EXPECT_EQ(child->styles().value<styles::TextColor>(), 0xFF112233u);
    s.component->setStyle<styles::TextColor>(0xFF445566);
    s.ui->processPendingUpdates();
    EXPECT_EQ(child->styles().value<styles::TextColor>(), 0xFF112233u);

    child->clearStyle<styles::TextColor>();
    // The inherited slot was kept current: no further pass is needed.
    EXPECT_EQ(child->styles().value<styles::TextColor>(), 0xFF445566u);
}

TEST(StylesOnTheTree, AttachingCopiesTheParentsValuesAsInherited) {
    Settled s;
    s.component->setStyle<styles::TextSize>(17.0f);
    s.ui->processPendingUpdates();
    const auto child = make();
    Counter changed;
    changed.watch(child->stylesChanged);
    s.component->addChild(child);
    // The value is there straight after addChild, with no update in between, and the copy raises
    // stylesChanged a single time.
    EXPECT_EQ(child->styles().value<styles::TextSize>(), 17.0f);
    // The copied value must not be explicit, or the child would stop following its parent.
    EXPECT_FALSE(child->styles().find(styleKey<styles::TextSize>())->isExplicit());
    EXPECT_EQ(changed.count, 1);
}

// The explicit green of middle hides the new red, so its effective value does not change and
// nothing below it needs a visit. This is why inheritFrom reports only visible changes.
TEST(StylesOnTheTree, CopyingDownStopsAtAChildWhoseValuesDidNotChange) {
    Settled s;
    const auto middle = make();
    const auto leaf = make();
    s.component->addChild(middle);
    middle->addChild(leaf);
    middle->setStyle<styles::TextColor>(0xFF00FF00);
    s.ui->processPendingUpdates();
    // The counters are connected after the first pass, which would otherwise have added to them.
    Counter leafColour;
    leafColour.watch(leaf->onChange(styleKey<styles::TextColor>()));
    Counter leafStyles;
    leafStyles.watch(leaf->stylesChanged);
    Counter middleStyles;
    middleStyles.watch(middle->stylesChanged);

    s.component->setStyle<styles::TextColor>(0xFFFF0000);
    s.ui->processPendingUpdates();
    EXPECT_EQ(leafColour.count, 0);
    EXPECT_EQ(leafStyles.count, 0);
    EXPECT_EQ(middleStyles.count, 0);
    EXPECT_EQ(leaf->styles().value<styles::TextColor>(), 0xFF00FF00u);

    // A tag the middle does not hide reaches the leaf.
    s.component->setStyle<styles::TextSize>(21.0f);
    s.ui->processPendingUpdates();
    EXPECT_EQ(leaf->styles().value<styles::TextSize>(), 21.0f);
    EXPECT_EQ(leafStyles.count, 1);
    // Only the key of the tag that changed is recorded on the leaf, so the size change does not
    // fire its colour listener.
    EXPECT_EQ(leafColour.count, 0);
}

TEST(StylesOnTheTree, ApplyStylesInvalidatesOnlyWhenSomethingChanged) {
    Settled s;
    const StyleCollection preset =
        StyleCollection().with<styles::TextSize>(15.0f).with<styles::TextWeight>(2);
    Counter weight;
    weight.watch(s.component->onChange(styleKey<styles::TextWeight>()));
    s.component->applyStyles(preset);
    s.ui->processPendingUpdates();
    EXPECT_EQ(weight.count, 1);
    EXPECT_TRUE(s.component->fontDirty());
    // Every value is already explicit and equal, so no key is recorded and the count stays at 1.
    s.component->applyStyles(preset);
    s.ui->processPendingUpdates();
    EXPECT_EQ(weight.count, 1);
}

// Binding copies the ancestor's colour at once and again whenever that style changes, here through
// middle, which sets nothing itself. A direct setProperty removes the binding, so later ancestor
// changes no longer reach the background.
TEST(StylesOnTheTree, ABoundBackgroundFollowsAnAncestorUntilADirectSet) {
    Settled s;
    const auto middle = make();
    const auto child = make();
    s.component->addChild(middle);
    middle->addChild(child);
    s.component->setStyle<styles::AlertColor>(0xFFFF0000);
    s.ui->processPendingUpdates();
    child->setBackgroundColor<styles::AlertColor>();
    EXPECT_EQ(child->backgroundColor, 0xFFFF0000u);
    EXPECT_TRUE(child->hasBinding(&child->backgroundColor));

    s.component->setStyle<styles::AlertColor>(0xFF00FF00);
    s.ui->processPendingUpdates();
    EXPECT_EQ(child->backgroundColor, 0xFF00FF00u);

    Counter background;
    background.watch(child->onChange(&child->backgroundColor));
    child->setProperty(child->backgroundColor, gfx::Color(0xFF0000FF));
    EXPECT_FALSE(child->hasBinding(&child->backgroundColor));
    s.component->setStyle<styles::AlertColor>(0xFF123456);
    s.ui->processPendingUpdates();
    EXPECT_EQ(child->backgroundColor, 0xFF0000FFu);
    // The one call comes from the direct set; the ancestor's change to 0xFF123456 in the same
    // update adds none.
    EXPECT_EQ(background.count, 1);
}

}  // namespace
}  // namespace qm

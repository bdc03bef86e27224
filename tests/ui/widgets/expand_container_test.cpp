/*
 * Drives an expand container with a hand-moved clock and checks its fraction, sizes, visibility,
 * clipping and events while it opens and closes. The fixture places the container, with a
 * fixed-size block inside, under a page of a UI and logs its four events by name. A test changes
 * the state with setExpanded or setAxis, then calls step to let time pass. The fixed size shows
 * what the container asked for, size() what the layout made of it, so size() is current only after
 * an update pass.
 */
#include "ui/widgets/expand_container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "tests/support/fake_millis_clock.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"

namespace qm {
namespace {

// An expand container around a 100 x 80 block, inside a page of an attached UI, fully expanded.
class ExpandContainerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        block->setFixedSize(100, 80);
        expand->addChild(block);
        ui->root()->addChild(page);
        page->addChild(expand);
        for (const auto* name : {"expanding", "expanded", "collapsing", "collapsed"}) {
            // The name is captured by value because the handler runs long after the loop variable
            // is gone; it points at a string literal, so the pointer stays valid.
            slotOf(name).connect(owner, [this, name](ExpandContainer&) { events.push_back(name); });
        }
        // A frame with no time passing gives the tree its first layout. The two assertions then
        // fix the starting point, and a failure there skips the test body.
        step(0);
        ASSERT_FLOAT_EQ(expand->fraction(), 1);
        ASSERT_FLOAT_EQ(expand->size().height, 80);
        // Events from the first layout are dropped, so a test sees only those it causes.
        events.clear();
    }

    // Any name other than the first three yields the collapsed slot.
    EventSlot<ExpandContainer&>& slotOf(const std::string& name) {
        if (name == "expanding") {
            return expand->expanding;
        }
        if (name == "expanded") {
            return expand->expanded;
        }
        return name == "collapsing" ? expand->collapsing : expand->collapsed;
    }

    // Moves the clock and runs one frame and the update pass after it.
    void step(std::int64_t ms) {
        // The clock moves before the frame because the animation reads it during the tick; the
        // update pass comes last so that size() reflects the new fixed size.
        clock.advance(ms);
        ui->frame(float(ms) * 0.001f);
        ui->processPendingUpdates();
    }

    // Declared first, so the fake clock is in place before the UI and the container are
    // constructed and is destroyed after them.
    test::FakeMillisClock clock;
    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
    UIComponent::Ptr page = boost::make_shared<UIComponent>();
    UIComponent::Ptr block = boost::make_shared<UIComponent>();
    boost::shared_ptr<ExpandContainer> expand = boost::make_shared<ExpandContainer>();
    boost::shared_ptr<const int> owner = boost::make_shared<const int>(0);
    std::vector<std::string> events;
};

TEST_F(ExpandContainerTest, ExpandsAlongTheEaseOutCurve) {
    // Collapsing at once and flushing the layout gives a closed start; the log is cleared so that
    // it holds only the expansion.
    expand->setExpanded(false, true);
    ui->processPendingUpdates();
    events.clear();
    expand->setExpanded(true, false);
    // The event fires inside setExpanded, before any frame has run.
    EXPECT_EQ(events, std::vector<std::string>{"expanding"});
    // fraction = 1 - (1 - t / 0.2 s)^4; height = floor(80 x fraction + 0.5).
    struct Row {
        std::int64_t at;
        float fraction;
        float height;
    };
    // At 50 ms: 1 - 0.75^4 = 0.68359375, times 80 is 54.6875, which rounds to 55. At 150 ms:
    // 79.6875 rounds to 80.
    const Row rows[] = {{50, 0.68359375f, 55}, {100, 0.9375f, 75}, {150, 0.99609375f, 80}, {200, 1, 80}};
    std::int64_t elapsed = 0;
    for (const Row& row : rows) {
        // Rows hold times since the start, while step takes the time since the previous row.
        step(row.at - elapsed);
        elapsed = row.at;
        EXPECT_NEAR(expand->fraction(), row.fraction, 1e-5) << row.at;
        EXPECT_FLOAT_EQ(expand->fixedSize().height, row.height) << row.at;
        EXPECT_FLOAT_EQ(expand->size().height, row.height) << row.at;
        EXPECT_EQ(expand->visibility(), UIComponent::kVisible) << row.at;
        // Clipped while partly open.
        EXPECT_EQ(expand->clipContent(), row.fraction != 1) << row.at;
        // Announced once the animation has ended, not before.
        EXPECT_EQ(events.back(), row.at == 200 ? "expanded" : "expanding") << row.at;
    }
    EXPECT_FALSE(expand->tickPending());
}

// On a busy machine time passes between two readings of the clock within one step (30 ms here):
// wherever the frames fall, the expansion ends at its full size and says so only then.
TEST_F(ExpandContainerTest, EndsAtFullSizeHoweverLateItsFramesCome) {
    // The first frame is tried at each millisecond from well before the 200 ms end to after it, so
    // the end can fall between two readings inside one step.
    for (std::int64_t firstFrame = 100; firstFrame <= 230; ++firstFrame) {
        // Drift is switched off while the container is closed again, so each round starts from the
        // same state.
        clock.advanceOnEveryRead(0);
        expand->setExpanded(false, true);
        ui->processPendingUpdates();
        events.clear();
        clock.advanceOnEveryRead(30);
        expand->setExpanded(true, false);
        step(firstFrame);
        // With step(0) time moves only through the 30 ms added per reading. The cap of 1000 frames
        // turns an animation that never ends into a failure instead of a hang.
        for (int frames = 0; frames < 1000 && expand->tickPending(); ++frames) {
            step(0);
        }
        EXPECT_FLOAT_EQ(expand->fraction(), 1) << firstFrame;
        EXPECT_FLOAT_EQ(expand->size().height, 80) << firstFrame;
        EXPECT_FALSE(expand->tickPending()) << firstFrame;
        ASSERT_FALSE(events.empty()) << firstFrame;
        EXPECT_EQ(events.back(), "expanded") << firstFrame;
    }
}

TEST_F(ExpandContainerTest, ReversalContinuesAsFarFromItsEndAsTheInterruptedAnimationHadRun) {
    expand->setExpanded(false, true);
    expand->setExpanded(true, false);
    // 60 of 200 ms is 30 %, so the fraction is 1 - 0.7^4 = 0.7599.
    step(60);
    EXPECT_NEAR(expand->fraction(), 0.7599f, 1e-4);
    expand->setExpanded(false, false);
    // The collapse starts at 70 % of its time: the shown fraction jumps to 0.3^4.
    step(0);
    EXPECT_NEAR(expand->fraction(), 0.0081f, 1e-4);
    // 80 x 0.0081 = 0.648, which rounds to 1.
    EXPECT_FLOAT_EQ(expand->size().height, 1);
    // The remaining 30 % of 200 ms is exactly 60 ms.
    step(60);
    EXPECT_FLOAT_EQ(expand->fraction(), 0);
    EXPECT_EQ(expand->visibility(), UIComponent::kHidden);
    EXPECT_EQ(events.back(), "collapsed");
}

TEST_F(ExpandContainerTest, ImmediateCollapseIsHiddenWithSizeZeroAndAnnouncesBothEvents) {
    expand->setExpanded(false, true);
    // Fraction, fixed size, visibility and both events are settled when setExpanded returns; only
    // size() waits for the update pass below.
    EXPECT_FLOAT_EQ(expand->fraction(), 0);
    EXPECT_FLOAT_EQ(expand->fixedSize().height, 0);
    EXPECT_EQ(expand->visibility(), UIComponent::kHidden);
    EXPECT_EQ(events, (std::vector<std::string>{"collapsing", "collapsed"}));
    ui->processPendingUpdates();
    EXPECT_FLOAT_EQ(expand->size().height, 0);
    EXPECT_FALSE(expand->isExpanded());
}

TEST_F(ExpandContainerTest, ExpandedIsAnnouncedAgainByLaterLayouts) {
    // The container is at rest and fully open, and only its content grows. The log was empty, so
    // the event must come from this layout; listeners have to cope with repeats.
    block->setFixedSize(100, 90);
    ui->processPendingUpdates();
    EXPECT_FLOAT_EQ(expand->size().height, 90);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "expanded");
}

TEST_F(ExpandContainerTest, WidthAxisSizesTheWidthAndBothAxesSizeBoth) {
    expand->setAxis(ExpandContainer::kAxisWidth);
    expand->setExpanded(false, false);
    step(100);
    // 1 - 0.9375 of 100.
    EXPECT_FLOAT_EQ(expand->fixedSize().width, 6);
    // -1 means no fixed size: the axis that is not animated is left to the layout.
    EXPECT_FLOAT_EQ(expand->fixedSize().height, -1);
    expand->setAxis(ExpandContainer::kAxisBoth);
    // The clock stands still, so the fraction stays 0.0625 and the new axis alone adds the height:
    // 80 x 0.0625 = 5.
    ui->processPendingUpdates();
    EXPECT_FLOAT_EQ(expand->fixedSize().width, 6);
    EXPECT_FLOAT_EQ(expand->fixedSize().height, 5);
}

TEST_F(ExpandContainerTest, AxisChangeClearsOnlyTheFixedWidthTheContainerSet) {
    expand->setAxis(ExpandContainer::kAxisBoth);
    ui->processPendingUpdates();
    ASSERT_FLOAT_EQ(expand->fixedSize().width, 100);
    expand->setAxis(ExpandContainer::kAxisHeight);
    ui->processPendingUpdates();
    // The 100 came from the container itself, so leaving the width axis takes it back to -1.
    EXPECT_FLOAT_EQ(expand->fixedSize().width, -1);
    EXPECT_FLOAT_EQ(expand->fixedSize().height, 80);

    // A width the owner set after the container's last apply stays.
    expand->setAxis(ExpandContainer::kAxisBoth);
    ui->processPendingUpdates();
    // The container last applied 100; the different value marks the width as the owner's.
    expand->setFixedWidth(150);
    expand->setAxis(ExpandContainer::kAxisHeight);
    ui->processPendingUpdates();
    EXPECT_FLOAT_EQ(expand->fixedSize().width, 150);
    EXPECT_FLOAT_EQ(expand->size().width, 150);
}

TEST_F(ExpandContainerTest, RemoveWhenDoneLeavesTheParentAtTheEnd) {
    expand->setRemoveWhenDone(true);
    expand->setExpanded(false, false);
    // One millisecond short of the 200 ms duration the container must still be in the tree.
    step(199);
    EXPECT_EQ(expand->parent(), page);
    step(1);
    EXPECT_EQ(expand->parent(), nullptr);
}

}  // namespace
}  // namespace qm

/*
 * Checks how a fade container turns elapsed clock time into opacity, and opacity into the alpha of
 * its layer paint. A container starts fading in when constructed; the fixture attaches one without
 * moving the clock, so tests begin at the start of that fade. Calls to setOpacity choose a new
 * target, and step advances the clock and runs the tick that updates the layer paint. At full
 * opacity the layer paint is gone and ticking stops. Later tests cover what happens at the end of
 * a fade: staying, collapsing or leaving the parent.
 */
#include "ui/widgets/fade_container.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <boost/make_shared.hpp>

#include "tests/support/fake_millis_clock.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"

namespace qm {
namespace {

// A container made at the clock's start inside a page of an attached UI.
class FadeContainerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui->root()->addChild(page);
        page->addChild(fade);
        // An update pass but no clock movement: the fade-in is still at its very start.
        ui->processPendingUpdates();
    }

    // Moves the clock and runs one frame and the update pass after it.
    void step(std::int64_t ms) {
        clock.advance(ms);
        ui->frame(float(ms) * 0.001f);
        ui->processPendingUpdates();
    }

    // The layer alpha, 255 when no layer paint is set.
    int alpha() const { return fade->hasLayerPaint() ? fade->layerPaint().alpha() : 255; }

    // Lets the fade-in end.
    void settleOpaque() {
        // 50 ms is the whole default duration; tests of later fades call this first so that the
        // fade-in does not mix with theirs.
        step(50);
        ASSERT_FALSE(fade->hasLayerPaint());
        ASSERT_FALSE(fade->tickPending());
    }

    // Must come before the container, whose fade-in starts from the clock at construction.
    test::FakeMillisClock clock;
    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
    UIComponent::Ptr page = boost::make_shared<UIComponent>();
    boost::shared_ptr<FadeContainer> fade = boost::make_shared<FadeContainer>();
};

TEST_F(FadeContainerTest, NewContainerFadesInLinearlyWithinFiftyMilliseconds) {
    // Alpha is trunc(opacity x 255) / 255: each row lies half a step from the next whole value.
    struct Row {
        std::int64_t at;
        int alpha;
    };
    // At 5 ms: 0.1 x 255 = 25.5, cut to 25. Staying half a step away from whole values keeps float
    // rounding from changing the result.
    const Row rows[] = {{5, 25}, {15, 76}, {25, 127}, {35, 178}, {45, 229}};
    EXPECT_TRUE(fade->hasLayerPaint());
    EXPECT_EQ(alpha(), 0);
    std::int64_t elapsed = 0;
    for (const Row& row : rows) {
        step(row.at - elapsed);
        elapsed = row.at;
        EXPECT_EQ(alpha(), row.alpha) << row.at;
        EXPECT_TRUE(fade->tickPending()) << row.at;
    }
    step(50 - elapsed);
    EXPECT_FALSE(fade->hasLayerPaint());
    EXPECT_FLOAT_EQ(fade->opacity(), 1);
    // At rest: no further ticks.
    EXPECT_FALSE(fade->tickPending());
}

TEST_F(FadeContainerTest, ContainerAttachedLateShowsFullOpacityAtItsFirstTick) {
    auto late = boost::make_shared<FadeContainer>();
    // The fade's time runs from construction, not from attachment, so it is over before the
    // container joins the page.
    clock.advance(200);
    page->addChild(late);
    // Still 0 although 200 ms have passed, because the layer paint changes only at a tick.
    EXPECT_EQ(late->layerPaint().alpha(), 0);
    step(16);
    EXPECT_FALSE(late->hasLayerPaint());
}

TEST_F(FadeContainerTest, DelayHoldsTheOpacityThenMovesLinearly) {
    settleOpaque();
    fade->setDuration(0.1f);
    fade->setDelay(0.1f);
    fade->setOpacity(0, false);
    // 50 ms lies inside the 100 ms delay. The next step reaches the end of the delay, the third
    // the middle of the fade, the fourth its end at 200 ms.
    step(50);
    EXPECT_FLOAT_EQ(fade->opacity(), 1);
    EXPECT_EQ(alpha(), 255);
    step(50);
    EXPECT_NEAR(fade->opacity(), 1, 1e-5);
    step(50);
    EXPECT_NEAR(fade->opacity(), 0.5f, 1e-5);
    EXPECT_EQ(alpha(), 127);
    EXPECT_TRUE(fade->tickPending());
    step(50);
    EXPECT_EQ(alpha(), 0);
    EXPECT_FALSE(fade->tickPending());
    // A transparent container stays in the tree.
    EXPECT_EQ(fade->parent(), page);
}

TEST_F(FadeContainerTest, SameTargetAgainDoesNothingButImmediatelyJumpsToTheEnd) {
    step(10);
    fade->setOpacity(1, false);
    // Still the fade that began at construction: half-way at 25 ms.
    step(15);
    // Had the call at 10 ms started a new fade from 0.2, the opacity would be 0.2 + 0.8 x 0.3 =
    // 0.44 and the alpha 112.
    EXPECT_EQ(alpha(), 127);
    fade->setOpacity(1, true);
    // The immediate form takes effect without a frame.
    EXPECT_FALSE(fade->hasLayerPaint());
    EXPECT_FLOAT_EQ(fade->opacity(), 1);
}

TEST_F(FadeContainerTest, NewTargetStartsFromTheCurrentOpacity) {
    step(25);
    fade->setOpacity(0, false);
    EXPECT_NEAR(fade->opacity(), 0.5f, 1e-5);
    // The new fade takes the full 50 ms for the shorter way from 0.5 to 0, so half of it leads to
    // 0.25, and 63.75 is cut to 63.
    step(25);
    EXPECT_NEAR(fade->opacity(), 0.25f, 1e-5);
    EXPECT_EQ(alpha(), 63);
}

TEST_F(FadeContainerTest, TransparentImmediatelyRightAfterConstruction) {
    auto fresh = boost::make_shared<FadeContainer>();
    page->addChild(fresh);
    fresh->setOpacity(0, true);
    EXPECT_TRUE(fresh->hasLayerPaint());
    EXPECT_EQ(fresh->layerPaint().alpha(), 0);
    EXPECT_EQ(fresh->parent(), page);
    // Twice the fade-in's duration passes to show that the fade begun at construction no longer
    // runs.
    step(100);
    EXPECT_EQ(fresh->layerPaint().alpha(), 0);
    EXPECT_EQ(fresh->parent(), page);
}

TEST_F(FadeContainerTest, ZeroDurationAndDelayEndAtTheFirstTick) {
    settleOpaque();
    fade->setDuration(0);
    fade->setHideWhenDone(true);
    fade->setOpacity(0, false);
    ASSERT_TRUE(fade->tickPending());
    // Progress is 1 at once.
    EXPECT_FLOAT_EQ(fade->opacity(), 0);
    step(1);
    EXPECT_EQ(alpha(), 0);
    EXPECT_FALSE(fade->tickPending());
    EXPECT_EQ(fade->visibility(), UIComponent::kCollapsed);
}

TEST_F(FadeContainerTest, FadeOutAndRemoveRemovesAtTheEndAndNotBefore) {
    settleOpaque();
    fade->fadeOutAndRemove();
    EXPECT_TRUE(fade->removeWhenDone());
    // At 49 ms the opacity is 0.02, so the alpha is 5 and the container must still be attached.
    step(49);
    EXPECT_EQ(fade->parent(), page);
    EXPECT_GT(alpha(), 0);
    step(1);
    EXPECT_EQ(fade->parent(), nullptr);
    EXPECT_TRUE(page->children().empty());
}

TEST_F(FadeContainerTest, FadeOutAndRemoveOfAContainerAlreadyAtZeroStillRemovesIt) {
    fade->setOpacity(0, true);
    step(100);
    // The target is already 0, and setting the same target normally does nothing; the removal must
    // still happen at the next tick.
    fade->fadeOutAndRemove();
    step(1);
    EXPECT_EQ(fade->parent(), nullptr);
}

TEST_F(FadeContainerTest, HideWhenDoneCollapsesOnce) {
    settleOpaque();
    fade->setHideWhenDone(true);
    fade->setOpacity(0, false);
    step(25);
    EXPECT_EQ(fade->visibility(), UIComponent::kVisible);
    step(25);
    EXPECT_EQ(fade->visibility(), UIComponent::kCollapsed);
    // The flag clears itself once used, so it has to be set again for another fade. Visibility is
    // not restored by fading in; the caller does that.
    EXPECT_FALSE(fade->hideWhenDone());
    fade->setVisibility(UIComponent::kVisible);
    fade->setOpacity(1, false);
    step(50);
    EXPECT_EQ(fade->visibility(), UIComponent::kVisible);
    EXPECT_FALSE(fade->hasLayerPaint());
}

TEST_F(FadeContainerTest, DurationIsABindableMember) {
    fade->setDuration(0.1f);
    EXPECT_FLOAT_EQ(fade->duration(), 0.1f);
    EXPECT_TRUE(fade->hasPendingChanges());
    // Only fades started later use it: the fade-in still ends at 50 ms.
    step(50);
    EXPECT_FALSE(fade->hasLayerPaint());
    fade->setOpacity(0, false);
    // This fade began after the change, so 50 ms is half of it.
    step(50);
    EXPECT_EQ(alpha(), 127);
}

}  // namespace
}  // namespace qm

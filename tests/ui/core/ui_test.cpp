/*
 * Exercises a UI object end to end: update passes, damage collection, pixel sizes, frame ticks,
 * scale changes and initial state. Each test builds its own UI, so no state passes from one to
 * another. Changes queued on components through invalidate are delivered when
 * processPendingUpdates runs, which also hands collected damage to needsRedraw; ticks are separate
 * and run from frame. Several tests run one pass before the part they measure, because a new UI
 * starts with root damage and newly added components are already queued. Results are read from
 * counters in the small component subclasses or from handlers connected to the UI's signals.
 */
#include "ui/core/ui.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/core/component_fixture.h"

namespace qm {
namespace {

using testing::Counter;
using testing::make;
using testing::makeUI;

// Invalidates itself from every update, so that it is queued again and again.
class Requeuing : public UIComponent {
  public:
    int updates = 0;
    void update(const ChangeSet& changes) override {
        UIComponent::update(changes);
        ++updates;
        // The address of the object's own field serves as the change key. Invalidating here, while
        // the component is being updated, puts it back in the queue, so the queue never drains by
        // itself.
        invalidate(&updates);
    }
};

// Counts how many passes reached the component's afterUpdate, as opposed to how many changes or
// update cycles it went through.
class CountsAfterUpdate : public UIComponent {
  public:
    int afterUpdates = 0;
    void afterUpdate() override { ++afterUpdates; }
};

// Asks for the next tick from inside every tick.
class Animating : public UIComponent {
  public:
    int ticks = 0;
    void tick() override {
        ++ticks;
        requestTick();
    }
};

// The pointer position is set by input dispatch; tests place it directly.
class PointerUI : public UI {
  public:
    // Writes the stored position as it is, with no conversion for scale. The scale tests therefore
    // know the exact starting point.
    void placePointer(gfx::Point p) { mousePosition_ = p; }
};

TEST(UIUpdatePass, ASelfRequeuingComponentRuns149CyclesPerPass) {
    const auto ui = makeUI();
    const auto c = make<Requeuing>();
    ui->root()->addChild(c);
    ui->processPendingUpdates();
    EXPECT_EQ(c->updates, UI::kMaxUpdateCycles);
    // The pass stops at the cycle limit rather than when the queue is empty, so the last
    // invalidation survives it. The limit counts per pass: the second call gets a full allowance,
    // which doubles the total.
    EXPECT_TRUE(c->hasPendingChanges());
    ui->processPendingUpdates();
    EXPECT_EQ(c->updates, 2 * UI::kMaxUpdateCycles);
}

TEST(UIUpdatePass, AfterUpdateRunsOncePerPassForQueuedComponentsOfThisUI) {
    const auto ui = makeUI();
    const auto other = makeUI();
    const auto stays = make<CountsAfterUpdate>();
    const auto leaves = make<CountsAfterUpdate>();
    ui->root()->addChild(stays);
    ui->root()->addChild(leaves);
    // Adding a child is enough to queue it, so this pass already brings both counters to 1. The
    // later expectations build on that.
    ui->processPendingUpdates();
    EXPECT_EQ(stays->afterUpdates, 1);
    EXPECT_EQ(leaves->afterUpdates, 1);

    int member = 0;
    stays->invalidate(&member);
    // A second key on the same component must not give it a second afterUpdate: the counter goes
    // from 1 to 2, not to 3.
    stays->invalidate(changeKeys::scroll);
    leaves->invalidate(&member);
    // The component changes UI while its change is still queued. The old UI's pass must skip it,
    // leaving its count at 1, and the new UI's pass must pick it up, giving 2.
    other->root()->addChild(leaves);
    ui->processPendingUpdates();
    EXPECT_EQ(stays->afterUpdates, 2);
    EXPECT_EQ(leaves->afterUpdates, 1);
    other->processPendingUpdates();
    EXPECT_EQ(leaves->afterUpdates, 2);
}

TEST(UIUpdatePass, NothingPendingCallsNoAfterUpdateAndLeavesHoverAlone) {
    const auto ui = makeUI();
    const auto c = make<CountsAfterUpdate>();
    ui->root()->addChild(c);
    // This runs the updates and afterUpdate calls but does not touch the hover, so the flag set by
    // the changes is still up afterwards.
    ui->runUpdatePasses();
    EXPECT_TRUE(ui->hoverDirty());
    EXPECT_EQ(c->afterUpdates, 1);
    // The full pass recomputes the hover, which clears the flag.
    ui->processPendingUpdates();
    EXPECT_FALSE(ui->hoverDirty());
    // With nothing queued, neither entry point may call afterUpdate again or mark the hover dirty.
    ui->runUpdatePasses();
    ui->processPendingUpdates();
    EXPECT_EQ(c->afterUpdates, 1);
    EXPECT_FALSE(ui->hoverDirty());
}

TEST(UIUpdatePass, ProcessingFromANeedsRedrawHandlerDoesNothing) {
    const auto ui = makeUI();
    const auto c = make();
    ui->root()->addChild(c);
    int member = 0;
    Counter fired;
    fired.watch(c->onChange(&member));
    bool stillPending = false;
    const auto token = boost::make_shared<const int>(0);
    ui->needsRedraw.connect(token, [&](const gfx::Region&) {
        c->invalidate(&member);
        // A nested call made while the outer one is still running returns without delivering
        // anything, so the change queued just above is still pending on the next line. The outer
        // call delivers it before returning, which is why the handler count ends at 1.
        ui->processPendingUpdates();
        stillPending = c->hasPendingChanges();
        // Damage added here is kept for the next pass.
        ui->invalidateRegion(gfx::IRect::makeWH(3, 3));
    });
    // Resizing creates the damage that makes needsRedraw fire during the pass below.
    c->setFixedSize(10, 10);
    ui->processPendingUpdates();
    EXPECT_TRUE(stillPending);
    EXPECT_EQ(fired.count, 1);
    EXPECT_FALSE(ui->isUpdating());
    EXPECT_EQ(ui->dirtyRegion().bounds(), gfx::IRect::makeWH(3, 3));
}

TEST(UIUpdatePass, ComponentsThatThrowHoldUpNeitherTheOthersNorTheDamage) {
    const auto ui = makeUI();
    std::vector<boost::shared_ptr<CountsAfterUpdate>> components;
    const auto token = boost::make_shared<const int>(0);
    int updates = 0;
    for (int i = 0; i < 4; ++i) {
        components.push_back(make<CountsAfterUpdate>());
        ui->root()->addChild(components.back());
    }
    ui->processPendingUpdates();
    for (const auto& c : components) {
        // Every one throws, so whichever comes first in the pass, the others come after it.
        c->onChange(changeKeys::scroll).connect(token, [&updates](UIComponent&) {
            ++updates;
            throw std::runtime_error("update failed");
        });
    }
    std::vector<gfx::IRect> handed;
    ui->needsRedraw.connect(token, [&](const gfx::Region& r) { handed.push_back(r.bounds()); });

    for (const auto& c : components) {
        c->invalidate(changeKeys::scroll);
    }
    ui->invalidateRect(gfx::Rect::makeXYWH(1, 1, 2, 2));
    // The exception reaches the caller only after the pass has finished its work: all four
    // handlers have run, each afterUpdate has gone from 1 to 2, the queue is empty and the damage
    // has been handed over. The updating flag must also be down again, or later calls would be
    // treated as nested.
    EXPECT_THROW(ui->processPendingUpdates(), std::runtime_error);
    EXPECT_EQ(updates, 4);
    for (const auto& c : components) {
        EXPECT_EQ(c->afterUpdates, 2);
        EXPECT_FALSE(c->hasPendingChanges());
    }
    EXPECT_EQ(handed, (std::vector<gfx::IRect>{gfx::IRect::makeXYWH(1, 1, 2, 2)}));
    EXPECT_FALSE(ui->isUpdating());
}

TEST(UIUpdatePass, DirtyRegionIsHandedOverOnceAndEmptied) {
    const auto ui = makeUI();
    ui->processPendingUpdates();
    std::vector<gfx::IRect> handed;
    const auto token = boost::make_shared<const int>(0);
    ui->needsRedraw.connect(token, [&](const gfx::Region& r) { handed.push_back(r.bounds()); });
    ui->processPendingUpdates();
    EXPECT_TRUE(handed.empty());
    ui->invalidateRect(gfx::Rect::makeXYWH(1, 1, 2, 2));
    ui->invalidateRect(gfx::Rect::makeXYWH(10, 10, 2, 2));
    ui->processPendingUpdates();
    ui->processPendingUpdates();
    // The two rectangles arrive in one hand-over. They span 1 to 3 and 10 to 12 on both axes, so
    // the joint bounds are 1 to 12. The second pass finds the region empty and does not emit.
    EXPECT_EQ(handed, (std::vector<gfx::IRect>{gfx::IRect::makeLTRB(1, 1, 12, 12)}));
    EXPECT_TRUE(ui->dirtyRegion().isEmpty());
}

TEST(UIDirtyRegion, FirstDamageAfterAHandOverAsksForARedrawOnce) {
    const auto ui = makeUI();
    ui->processPendingUpdates();
    int requests = 0;
    const auto token = boost::make_shared<const int>(0);
    ui->redrawRequested.connect(token, [&] { ++requests; });
    ui->invalidateRect(gfx::Rect::makeXYWH(1, 1, 2, 2));
    ui->invalidateRegion(gfx::IRect::makeXYWH(10, 10, 2, 2));
    // Only the step from an empty to a non-empty region asks for a redraw. The second rectangle
    // joins existing damage, and this one has no area, so the count stays at 1.
    ui->invalidateRect(gfx::Rect::makeXYWH(5, 5, 0, 0));
    EXPECT_EQ(requests, 1);
    ui->processPendingUpdates();
    ui->invalidateRegion(gfx::IRect());
    EXPECT_EQ(requests, 1);
    ui->invalidateRegion(gfx::Region(gfx::IRect::makeWH(4, 4)));
    EXPECT_EQ(requests, 2);
}

// Left and top are cut towards zero, right and bottom are rounded up, after multiplying by the
// scale. At scale 2, 0.4 becomes 0.8 and then 0, while 10.2 becomes 20.4 and then 21. Cutting
// differs from flooring for negatives: -0.3 becomes -0.6 and then 0, and -0.7 becomes -1.4 and
// then -1.
TEST(UIDirtyRegion, RectanglesAreTruncatedAndRoundedUpInDevicePixels) {
    struct Case {
        gfx::Rect rect;
        float scale;
        gfx::IRect expected;
    };
    // Huge coordinates are clamped to this value on either side. The width between the two limits,
    // 2147483646, still fits a signed 32-bit integer.
    constexpr std::int32_t kLimit = 1073741823;
    const Case cases[] = {
        {gfx::Rect::makeLTRB(0.4f, 0.4f, 10.2f, 10.2f), 2, gfx::IRect::makeLTRB(0, 0, 21, 21)},
        {gfx::Rect::makeLTRB(-0.3f, 1, 4, 5), 2, gfx::IRect::makeLTRB(0, 2, 8, 10)},
        {gfx::Rect::makeLTRB(-0.7f, 1, 4, 5), 2, gfx::IRect::makeLTRB(-1, 2, 8, 10)},
        {gfx::Rect::makeLTRB(-1e30f, -1e30f, 1e30f, 1e30f), 1,
         gfx::IRect::makeLTRB(-kLimit, -kLimit, kLimit, kLimit)},
        {gfx::Rect::makeLTRB(5, 5, 5, 9), 1, gfx::IRect()},
    };
    for (const Case& c : cases) {
        const auto ui = makeUI();
        // Hands over the root's first damage.
        ui->processPendingUpdates();
        ui->setBackingScale(c.scale);
        ui->invalidateRect(c.rect);
        EXPECT_EQ(ui->dirtyRegion().bounds(), c.expected) << c.rect.left << " at " << c.scale;
    }
    // A NaN edge cannot be converted to a pixel, so the whole rectangle is dropped instead of
    // being clamped.
    const auto ui = makeUI();
    ui->processPendingUpdates();
    ui->invalidateRect(gfx::Rect::makeLTRB(std::numeric_limits<float>::quiet_NaN(), 0, 4, 4));
    EXPECT_TRUE(ui->dirtyRegion().isEmpty());
}

TEST(UIRootSize, PixelSizesRoundHalvesAwayFromZeroAndSmallChangesAreIgnored) {
    const auto ui = makeUI();
    std::vector<gfx::Size> emitted;
    const auto token = boost::make_shared<const int>(0);
    ui->pixelSizeChanged.connect(token, [&](const gfx::Size& s) { emitted.push_back(s); });
    ui->root()->setFixedSize(2.5f, 2.4f);
    // 2.5 gives 3, where rounding halves to even would give 2. The logical root size keeps its
    // fractions.
    EXPECT_EQ(ui->pixelSize(), (gfx::ISize{3, 2}));
    EXPECT_EQ(ui->rootSize(), (gfx::Size{2.5f, 2.4f}));
    EXPECT_EQ(emitted.size(), 1u);

    ui->setScale(2);
    // 2.5 x 2 is exactly 5, and 2.4 x 2 is 4.8, which rounds to 5.
    EXPECT_EQ(ui->pixelSize(), (gfx::ISize{5, 5}));
    // 2.4 x 2.000002 moves the height by less than 0.00001 device pixels.
    ui->setScale(2.000002f);
    EXPECT_EQ(ui->pixelSize(), (gfx::ISize{5, 5}));
    EXPECT_EQ(emitted.size(), 2u);
}

TEST(UIFrame, ATickRequestedInsideTickRunsOnceAtTheNextFrame) {
    const auto ui = makeUI();
    const auto c = make<Animating>();
    ui->root()->addChild(c);
    Counter requested;
    requested.watch(ui->tickRequested);
    Counter done;
    done.watch(ui->frameDone);
    c->requestTick();
    // A repeated request before the frame is merged with the first and not announced again.
    c->requestTick();
    EXPECT_EQ(requested.count, 1);
    ui->frame(0.5f);
    EXPECT_EQ(c->ticks, 1);
    EXPECT_EQ(ui->frameInterval(), 0.5f);
    ui->frame(0.25f);
    EXPECT_EQ(c->ticks, 2);
    EXPECT_EQ(done.count, 2);
    // One announcement came from the calls before the first frame and one from inside each of the
    // two ticks. A request made during a tick waits for the next frame, otherwise a single frame
    // would never end.
    EXPECT_EQ(requested.count, 3);

    // Leaving the UI withdraws the pending request.
    c->removeFromParent();
    ui->frame(0.25f);
    EXPECT_EQ(c->ticks, 2);
    EXPECT_TRUE(c->tickPending());
}

TEST(UIFrame, RemoveAnimatingTakesTheGivenEntryOrOneDeadOne) {
    const auto ui = makeUI();
    Counter requested;
    requested.watch(ui->tickRequested);
    auto dying = make<Animating>();
    ui->addAnimating(dying);
    const boost::weak_ptr<UIComponent> gone = dying;
    dying.reset();
    const auto living = make<Animating>();
    // Another component's request is left alone.
    ui->removeAnimating(living);
    // The pointer has expired and no longer leads to a component, so the call clears a dead entry
    // instead of looking for a living one.
    ui->removeAnimating(gone);
    EXPECT_EQ(requested.count, 1);
    // The set is empty again, so the next request is announced.
    ui->addAnimating(living);
    EXPECT_EQ(requested.count, 2);
    ui->removeAnimating(living);
    ui->frame(0);
    EXPECT_EQ(living->ticks, 0);
}

TEST(UIScale, ChangesWithin1e10EmitNothingAndRealOnesScaleThePointer) {
    const auto ui = boost::make_shared<PointerUI>();
    ui->placePointer({30, 60});
    Counter scale;
    scale.watch(ui->scaleChanged);
    Counter backing;
    backing.watch(ui->backingScaleChanged);
    Counter effective;
    effective.watch(ui->effectiveScaleChanged);

    ui->setScale(1);
    EXPECT_EQ(scale.count, 0);
    ui->setScale(2);
    // The pointer keeps its place on the device while the units change: 30, 60 is divided by 2
    // here, and by 3 more after the backing scale changes, giving 5, 10.
    EXPECT_EQ(ui->mousePosition(), (gfx::Point{15, 30}));
    ui->setBackingScale(3);
    EXPECT_FLOAT_EQ(ui->mousePosition().x, 5);
    EXPECT_FLOAT_EQ(ui->mousePosition().y, 10);
    EXPECT_EQ(scale.count, 1);
    EXPECT_EQ(backing.count, 1);
    EXPECT_EQ(effective.count, 2);

    // Zero, negative, infinite and NaN scales are ignored: the old values stay and nothing is
    // emitted.
    for (float bad :
         {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        ui->setScale(bad);
        ui->setBackingScale(bad);
    }
    EXPECT_EQ(ui->scale(), 2);
    EXPECT_EQ(ui->backingScale(), 3);
    EXPECT_EQ(effective.count, 2);
}

TEST(UIScale, TheNextFloatAboveATinyScaleIsWithin1e10) {
    const auto ui = makeUI();
    ui->setScale(1e-6f);
    Counter effective;
    effective.watch(ui->effectiveScaleChanged);
    // Neighbouring floats near 1e-6 lie about 1e-13 apart, so this step counts as no change and
    // the stored scale stays at 1e-6.
    const float next = std::nextafter(1e-6f, 1.0f);
    ui->setScale(next);
    // The tolerance applies to the scale being set, not to the product. The backing scale moves by
    // about 1e-6, which is enough to emit, although the effective scale moves by only about 1e-12.
    ui->setBackingScale(1.0f + 1e-6f);
    EXPECT_EQ(ui->scale(), 1e-6f);
    EXPECT_EQ(effective.count, 1);
}

TEST(UIConstruction, TheRootIsAttachedFixedAt100AndUnfiltered) {
    const auto ui = makeUI();
    const auto root = ui->root();
    EXPECT_EQ(root->ui(), ui);
    EXPECT_EQ(root->size(), (gfx::Size{100, 100}));
    EXPECT_EQ(root->fixedSize(), (gfx::Size{100, 100}));
    EXPECT_FALSE(root->isPayloadFiltered());
    EXPECT_EQ(ui->rootSize(), (gfx::Size{100, 100}));
    // Before any input the pointer lies at -1, -1, outside the root's area.
    EXPECT_EQ(ui->mousePosition(), (gfx::Point{-1, -1}));
}

TEST(UIConstruction, SetWindowEmitsOnlyForAnotherWindow) {
    const auto ui = makeUI();
    Counter changed;
    changed.watch(ui->windowChanged);
    // The window type belongs to the window host; any live object stands in for one here.
    const auto holder = boost::make_shared<int>(0);
    // The pointer shares ownership with the holder while carrying the window type. The test only
    // compares it.
    const boost::shared_ptr<UIWindow> window(holder, reinterpret_cast<UIWindow*>(holder.get()));
    ui->setWindow(window);
    ui->setWindow(window);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(ui->window(), window);
    // Clearing the window counts as a change to another window and emits once.
    ui->setWindow(nullptr);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(ui->window(), nullptr);
}

}  // namespace
}  // namespace qm

/*
 * Checks how large an area a component paints and which part of the window it reports as damaged
 * when it repaints, hides, moves, shrinks, turns or gets a layer paint. Several tests start from
 * Placed, which lays out one component and runs update passes until no damage is left. A test then
 * makes a change and compares the UI's dirty region with a rectangle worked out by hand. An update
 * pass hands the region over and empties it, so it has to be read before the next pass.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/core/component_fixture.h"
#include "ui/core/decoration.h"

namespace qm {
namespace {

using testing::Counter;
using testing::make;
using testing::makeUI;

// Draws nothing and only reports a margin, so adding it changes the painted area and nothing else.
class Halo : public Decoration {
  public:
    explicit Halo(int margin) : margin_(margin) {}
    void drawBehind(UIComponent&, gfx::Canvas&) override {}
    void drawFirst(UIComponent&, gfx::Canvas&) override {}
    void drawOver(UIComponent&, gfx::Canvas&) override {}
    void drawAfterChildren(UIComponent&, gfx::Canvas&) override {}
    int margin(const UIComponent&) const override { return margin_; }

  private:
    int margin_;
};

// A UI whose first damage was handed over, with a 20 x 10 component at (30, 40).
struct Placed {
    boost::shared_ptr<UI> ui = makeUI();
    UIComponent::Ptr component = make();
    Placed() {
        ui->root()->setFixedSize(200, 200);
        ui->root()->addChild(component);
        component->setPosition(30, 40);
        component->setFixedSize(20, 10);
        ui->processPendingUpdates();
        // The layout keeps the position: the root places start-aligned children at their margins.
        component->setMargin(40, 0, 0, 30);
        ui->processPendingUpdates();
    }
    // Reads the bounds before the pass, because the pass leaves the region empty. Calls that
    // ignore the result let a pending change take effect and drop its damage.
    gfx::IRect takeDirty() {
        const gfx::IRect bounds = ui->dirtyRegion().bounds();
        ui->processPendingUpdates();
        return bounds;
    }
};

TEST(UIComponentPaint, PaintMarginAddsShadowExtraMarginAndDecorations) {
    const auto c = make();
    EXPECT_EQ(c->paintMargin(), 0);
    // The shadow counts as 3, since 2.2 is rounded up, and the margins of the decorations add up
    // instead of the larger one winning.
    c->shadowSize = 2.2f;
    c->setPaintMargin(3);
    c->decorations().push_back(boost::make_shared<Halo>(4));
    c->decorations().push_back(boost::make_shared<Halo>(1));
    EXPECT_EQ(c->paintMargin(), 3 + 3 + 4 + 1);
}

TEST(UIComponentPaint, RepaintSendsTheAreaGrownByThePaintMargin) {
    Placed p;
    ASSERT_EQ(p.component->position(), (gfx::Point{30, 40}));
    ASSERT_TRUE(p.ui->dirtyRegion().isEmpty());
    // The shadow grows the 20 x 10 area by 4 on each side: 30 - 4 = 26, 40 - 4 = 36, 30 + 20 + 4 =
    // 54 and 40 + 10 + 4 = 54.
    p.component->shadowSize = 4;
    p.component->repaint();
    EXPECT_EQ(p.takeDirty(), gfx::IRect::makeLTRB(26, 36, 54, 54));
    EXPECT_TRUE(p.component->layerDirty());

    // The dirty region is in window pixels, so a scale of 2 doubles each edge, from 26 to 52 and
    // from 54 to 108.
    p.ui->setScale(2);
    p.component->repaint();
    EXPECT_EQ(p.takeDirty(), gfx::IRect::makeLTRB(52, 72, 108, 108));
}

TEST(UIComponentPaint, HiddenComponentsSendNothingUnlessForced) {
    Placed p;
    p.ui->root()->setVisible(false);
    p.takeDirty();
    p.component->repaint();
    EXPECT_TRUE(p.ui->dirtyRegion().isEmpty());
    p.component->invalidatePaintedArea(true);
    EXPECT_EQ(p.takeDirty(), gfx::IRect::makeXYWH(30, 40, 20, 10));
    // Hiding sends the area it leaves even though it is no longer shown.
    p.ui->root()->setVisible(true);
    p.takeDirty();
    p.component->setVisible(false);
    EXPECT_EQ(p.takeDirty(), gfx::IRect::makeXYWH(30, 40, 20, 10));
}

TEST(UIComponentPaint, DamageStopsAtTheRootsEdge) {
    Placed p;
    // The top margin comes first and the left one last, so the component starts at (190, 195). Its
    // far corner would be (210, 205) and is cut at the root's 200 x 200.
    p.component->setMargin(195, 0, 0, 190);
    p.takeDirty();
    p.component->repaint();
    EXPECT_EQ(p.takeDirty(), gfx::IRect::makeLTRB(190, 195, 200, 200));

    // Wholly outside, as the rows of a long list below the window: nothing to draw.
    p.component->setMargin(400, 0, 0, 30);
    p.takeDirty();
    p.component->repaint();
    EXPECT_TRUE(p.ui->dirtyRegion().isEmpty());
}

TEST(UIComponentPaint, ShrinkingThePaintMarginOrTurningSendsTheOldAreaToo) {
    Placed p;
    // With a margin of 10 the area runs from (20, 30) to (60, 60). Setting the margin to 0 has to
    // report that larger area, or the outer ring would keep its old pixels.
    p.component->setPaintMargin(10);
    p.takeDirty();
    p.component->setPaintMargin(0);
    EXPECT_EQ(p.takeDirty(), gfx::IRect::makeLTRB(20, 30, 60, 60));

    // The bounds join the old place, x 30 to 50, with the new one, x 130 to 150.
    p.component->setTransform(gfx::Matrix::translate(100, 0));
    EXPECT_EQ(p.takeDirty(), gfx::IRect::makeLTRB(30, 40, 150, 50));
}

TEST(UIComponentPaint, ShrinkingOrMovingHandsOverTheAreaLeft) {
    struct Case {
        const char* name;
        void (*change)(UIComponent&);
    };
    const Case cases[] = {
        {"shrink", [](UIComponent& c) { c.setFixedSize(40, 40); }},
        {"move", [](UIComponent& c) { c.setMargin(100, 0, 0, 100); }},
    };
    for (const Case& c : cases) {
        const auto ui = makeUI();
        const auto component = make();
        ui->root()->setFixedSize(300, 300);
        ui->root()->addChild(component);
        component->setFixedSize(100, 100);
        ui->processPendingUpdates();
        gfx::Region handedOver;
        const auto token = boost::make_shared<const int>(0);
        // Connected after the first pass, so only the damage of the change is recorded. The point
        // (90, 90) lies in the old 100 x 100 area but in neither the shrunken nor the moved one.
        ui->needsRedraw.connect(token, [&](const gfx::Region& region) { handedOver = region; });

        c.change(*component);
        ui->processPendingUpdates();
        // Without it the old pixels would stay on screen.
        EXPECT_TRUE(handedOver.contains(90, 90)) << c.name;
    }
}

TEST(UIComponentPaint, SubtreeBoundsJoinChildrenAndApplyTheTransform) {
    const auto parent = make();
    const auto child = make();
    parent->addChild(child);
    parent->setFixedSize(10, 10);
    child->setFixedSize(5, 5);
    child->setPosition(20, 1);
    // The child's painted area runs from (19, 0) to (26, 7), which stretches the parent's 10 x 10
    // to a right edge of 26.
    child->setPaintMargin(1);
    EXPECT_EQ(parent->subtreePaintBounds(), gfx::Rect::makeLTRB(0, 0, 26, 10));

    parent->setTransform(gfx::Matrix::scale(2, 2));
    EXPECT_EQ(parent->subtreePaintBounds(), gfx::Rect::makeLTRB(0, 0, 52, 20));
}

TEST(UIComponentPaint, ShadowRepaintsAndTransformsRefreshTheAncestorsBounds) {
    const auto parent = make();
    const auto child = make();
    parent->addChild(child);
    parent->setFixedSize(10, 10);
    child->setFixedSize(10, 10);
    // Reading the bounds once first means that the later checks would also notice a stale result.
    ASSERT_EQ(parent->subtreePaintBounds(), gfx::Rect::makeWH(10, 10));

    child->shadowSize = 3;
    child->repaint();
    EXPECT_EQ(parent->subtreePaintBounds(), gfx::Rect::makeLTRB(-3, -3, 13, 13));

    child->shadowSize = 0;
    child->repaint();
    child->setTransform(gfx::Matrix::translate(0, 30));
    EXPECT_EQ(parent->subtreePaintBounds(), gfx::Rect::makeLTRB(0, 0, 10, 40));
}

TEST(UIComponentPaint, ALayerPaintSendsTheWholeSubtreeAsDrawnAlsoWhereChildrenReachOut) {
    // A sticker on a small holder inside the component at (30, 40): moved above it and turned, as a
    // badge over a name.
    Placed p;
    const auto holder = make();
    const auto sticker = make();
    p.component->addChild(holder);
    holder->setMargin(3, 0, 0, 4);
    holder->setFixedSize(10, 6);
    holder->addChild(sticker);
    sticker->setMargin(-8, 0, 0, 5);
    sticker->setFixedSize(20, 10);
    sticker->setTransform(gfx::Matrix::rotateDegrees(-20, gfx::Point{10, 5}));
    p.ui->processPendingUpdates();
    p.takeDirty();
    ASSERT_EQ(holder->windowRect(), gfx::Rect::makeXYWH(34, 43, 10, 6));
    // Where the turned sticker is drawn, in the window: above and right of the holder.
    const gfx::Rect drawn = holder->subtreePaintBounds().makeOffset(34, 43);
    // Unturned, the sticker would cover (39, 35) to (59, 45). These two checks make sure that it
    // reaches past the holder, without which the test would prove nothing.
    ASSERT_LT(drawn.top, 43);
    ASSERT_GT(drawn.right, 44);

    struct Case {
        const char* name;
        void (*change)(UIComponent&);
    };
    const Case cases[] = {
        {"fade",
         [](UIComponent& c) {
             gfx::Paint paint;
             paint.setAlpha(40);
             c.setLayerPaint(paint);
         }},
        {"end of the fade", [](UIComponent& c) { c.clearLayerPaint(); }},
    };
    for (const Case& c : cases) {
        c.change(*holder);
        // A copy, because takeDirty() empties the region it came from.
        const gfx::Region dirty = p.ui->dirtyRegion();
        p.takeDirty();
        // Left out, the part of the sticker outside the holder would stay on screen as it was.
        const gfx::IRect outer =
            gfx::IRect::makeLTRB(int(std::floor(drawn.left)), int(std::floor(drawn.top)),
                                 int(std::ceil(drawn.right)), int(std::ceil(drawn.bottom)));
        // Subtracting the damage must leave nothing. The damage may be larger than the drawn area
        // but may have no hole in it, which comparing bounds would not show.
        gfx::Region missing(outer);
        missing.op(dirty, gfx::Region::Op::Difference);
        EXPECT_TRUE(missing.isEmpty()) << c.name;
    }
}

TEST(UIComponentPaint, LayerFlags) {
    Placed p;
    const auto& c = p.component;
    EXPECT_TRUE(c->layerDirty());
    c->setCached(true);
    c->setCornerRadius(6);
    Counter corner;
    // The address of a stored radius serves as the key to watch. Changes are reported by the
    // update pass, so setting 6 and then 3 gives a single event.
    corner.watch(c->onChange(&c->cornerRadii()[2]));
    c->setCornerRadius(3);
    p.ui->processPendingUpdates();
    EXPECT_EQ(corner.count, 1);
    EXPECT_EQ(c->cornerRadii(), (std::array<float, 4>{3, 3, 3, 3}));

    gfx::Paint fade;
    fade.setAlpha(128);
    c->setLayerPaint(fade);
    EXPECT_TRUE(c->hasLayerPaint());
    EXPECT_EQ(c->layerPaint().alpha(), 128);
    EXPECT_FALSE(p.ui->dirtyRegion().isEmpty());
    c->clearLayerPaint();
    EXPECT_FALSE(c->hasLayerPaint());
    EXPECT_EQ(c->layerPaint(), gfx::Paint());
}

}  // namespace
}  // namespace qm

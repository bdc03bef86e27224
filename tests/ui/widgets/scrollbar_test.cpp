/*
 * Checks the scrollbar against a real scroller: thumb geometry, dragging, colours and changing the
 * scroller it is bound to. Most tests use a form that puts a bar of length 100 beside a 100 x 100
 * scroller. They drive either side, the scroller by offset or the thumb by mouse events, then
 * settle the UI and compare the other side. Settling matters because the thumb and the content
 * take their new places in update passes.
 */
#include "ui/widgets/scrollbar.h"

#include <gtest/gtest.h>

#include "tests/ui/widgets/scroll_fixture.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/v_scrollbar.h"

namespace qm {
namespace {

using testing::make;

constexpr gfx::Color kActive = 0xFF64615F;
constexpr gfx::Color kIdle = 0x804E4C4A;

// The scroll form's 100 x 100 scroller with a vertical bar right of it, at x 100..111.
struct BarForm : testing::ScrollForm {
    boost::shared_ptr<VScrollbar> bar = make<VScrollbar>();

    // The base constructor has already laid out the scroller and its content when the bar joins.
    // With no animation time, offsets apply without waiting for frames. The root is 300 high, so a
    // bottom anchor of 200 leaves the bar 100 long, the same as the viewport.
    explicit BarForm(float contentLength) : ScrollForm(contentLength) {
        scroller->animationTime = 0;
        bar->anchorTopLeft(100, 0);
        bar->anchorBottom(200);
        ui->root()->addChild(bar);
        bar->setScroller(scroller);
        settle();
    }

    // The bounds of the thumb span the bar's full thickness of 11; the coloured fill is a separate
    // component, inset within it.
    gfx::Rect thumb() const { return bar->thumb()->bounds(); }
    gfx::Color thumbColor() const { return bar->thumbFill()->backgroundColor; }
};

TEST(Scrollbar, IsElevenThickWithTheFillInsetPerOrientation) {
    struct Case {
        Orientation orientation;
        gfx::Size fixed;
        Edges insets;
    };
    const Case cases[] = {
        {Orientation::Vertical, {11, -1}, {1, 3, 1, 3}},
        {Orientation::Horizontal, {-1, 11}, {3, 1, 3, 1}},
    };
    for (const Case& c : cases) {
        const auto ui = testing::makeUI();
        const auto bar = make<Scrollbar>();
        // The orientation is set after construction, so the update pass below has to bring
        // thickness and insets in line with it. A fixed size of -1 marks the axis left free.
        bar->setProperty(bar->orientation, c.orientation);
        ui->root()->addChild(bar);
        ui->processPendingUpdates();
        const int axis = int(c.orientation);
        EXPECT_EQ(bar->fixedSize().width, c.fixed.width) << axis;
        EXPECT_EQ(bar->fixedSize().height, c.fixed.height) << axis;
        const Edges& m = bar->thumbFill()->margin();
        EXPECT_EQ(m.top, c.insets.top) << axis;
        EXPECT_EQ(m.right, c.insets.right) << axis;
        EXPECT_EQ(m.bottom, c.insets.bottom) << axis;
        EXPECT_EQ(m.left, c.insets.left) << axis;
        EXPECT_EQ(bar->thumbFill()->horizontalAlignment(), UIComponent::kAlignFill) << axis;
        EXPECT_EQ(bar->thumbFill()->verticalAlignment(), UIComponent::kAlignFill) << axis;
    }
}

TEST(Scrollbar, ExactlyFittingContentCollapsesTheThumb) {
    BarForm f(100);
    EXPECT_EQ(f.bar->size().width, 11);
    EXPECT_EQ(f.bar->size().height, 100);
    // Only the thumb goes away; the bar keeps its 11 x 100 place in the layout.
    EXPECT_EQ(f.bar->thumb()->visibility(), UIComponent::kCollapsed);
}

TEST(Scrollbar, WithoutAutoHideAFittingThumbFillsTheBarAndDragsNothing) {
    BarForm f(100);
    f.bar->setProperty(f.bar->autoHide, false);
    f.settle();
    EXPECT_TRUE(f.bar->thumb()->isVisible());
    EXPECT_EQ(f.thumb(), gfx::Rect::makeXYWH(0, 0, 11, 100));
    const auto before = f.scroller->targetOffset();
    f.ui->dispatchMouseMoveTo(105, 50);
    f.ui->dispatchMouseDown(MouseEvent::kLeft);
    // A drag of 40 pixels with a thumb that has no travel: it must neither scroll nor divide by
    // zero travel.
    f.ui->dispatchMouseMoveTo(105, 90);
    f.ui->dispatchMouseUp(MouseEvent::kLeft);
    f.settle();
    EXPECT_EQ(f.scroller->targetOffset(), before);
    EXPECT_EQ(f.offset(), 0);
    EXPECT_EQ(f.thumb(), gfx::Rect::makeXYWH(0, 0, 11, 100));
}

TEST(Scrollbar, TwiceTheContentGivesHalfABarThatFollowsTheScroll) {
    BarForm f(200);
    EXPECT_TRUE(f.bar->thumb()->isVisible());
    // The viewport shows 100 of 200, so the thumb takes half the bar. It has 50 pixels to travel
    // for a scroll range of 100, hence offset -50 puts it at 25.
    EXPECT_EQ(f.thumb(), gfx::Rect::makeXYWH(0, 0, 11, 50));
    f.scroller->setScrollOffset(false, -100);
    f.settle();
    EXPECT_EQ(f.thumb(), gfx::Rect::makeXYWH(0, 50, 11, 50));
    f.scroller->setScrollOffset(false, -50);
    f.settle();
    EXPECT_EQ(f.thumb(), gfx::Rect::makeXYWH(0, 25, 11, 50));
}

TEST(Scrollbar, DraggingMovesTheContentByContentOverBarClamped) {
    BarForm f(400);  // C / B = 4; the thumb is 25 long
    f.ui->dispatchMouseMoveTo(105, 10);
    f.ui->dispatchMouseDown(MouseEvent::kLeft);
    struct Step {
        float y;
        float offset;
    };
    // Each offset is measured from the press at y 10, four pixels of content for each pixel of
    // pointer. At 20 that is -40; at 200 it would be -760 and is clamped to 100 - 400 = -300.
    // Going back to 30 gives -80 at once, so the distance dragged past the end is not added up.
    const Step steps[] = {{20, -40}, {35, -100}, {200, -300}, {30, -80}, {0, 0}};
    for (const Step& s : steps) {
        f.ui->dispatchMouseMoveTo(105, s.y);
        f.settle();
        EXPECT_EQ(f.offset(), s.offset) << s.y;
        EXPECT_EQ(f.thumb().top, -s.offset / 4) << s.y;
    }
    f.ui->dispatchMouseUp(MouseEvent::kLeft);
}

// Content a thousand times the viewport: the visible fraction of the bar would be a tenth of a
// pixel. The thumb keeps its shortest length, can be grabbed, and one drag to the bar's end shows the
// content's end; one back to its start shows the start.
TEST(Scrollbar, AThumbOfVeryLongContentIsGrabbableAndOneDragReachesTheEnd) {
    BarForm f(100'000);
    ASSERT_TRUE(f.bar->thumb()->isVisible());
    EXPECT_EQ(f.thumb(), gfx::Rect::makeXYWH(0, 0, 11, Scrollbar::kMinThumbLength));
    f.ui->dispatchMouseMoveTo(105, 10);
    EXPECT_EQ(f.thumbColor(), kActive) << "the pointer is over the thumb";
    f.ui->dispatchMouseDown(MouseEvent::kLeft);
    // The pointer moves by exactly the thumb's travel, which must cover the whole range of 99,900.
    f.ui->dispatchMouseMoveTo(105, 10 + (100 - Scrollbar::kMinThumbLength));
    f.settle();
    EXPECT_EQ(f.offset(), -(100'000 - 100));
    EXPECT_EQ(f.thumb().bottom, 100) << "the thumb ends with the bar";
    f.ui->dispatchMouseMoveTo(105, 10);
    f.settle();
    EXPECT_EQ(f.offset(), 0);
    EXPECT_EQ(f.thumb().top, 0);
    f.ui->dispatchMouseUp(MouseEvent::kLeft);
}

TEST(Scrollbar, HoverAndPressShowTheEncoderColour) {
    BarForm f(400);
    EXPECT_EQ(f.thumbColor(), kIdle);
    f.ui->dispatchMouseMoveTo(105, 10);
    EXPECT_EQ(f.thumbColor(), kActive);
    f.ui->dispatchMouseMoveTo(50, 50);
    EXPECT_EQ(f.thumbColor(), kIdle);
    // Pressed, the colour stays while the pointer leaves the thumb, until the release.
    f.ui->dispatchMouseMoveTo(105, 10);
    f.ui->dispatchMouseDown(MouseEvent::kLeft);
    EXPECT_EQ(f.thumbColor(), kActive);
    // Here the pointer is right of the bar, which ends at x 111, so only the press can keep the
    // colour active.
    f.ui->dispatchMouseMoveTo(160, 10);
    f.settle();
    EXPECT_EQ(f.thumbColor(), kActive);
    f.ui->dispatchMouseUp(MouseEvent::kLeft);
    f.settle();
    EXPECT_EQ(f.thumbColor(), kIdle);
}

TEST(Scrollbar, FollowsTheColourStyles) {
    BarForm f(400);
    f.bar->setStyle<styles::MainBackgroundColor>(0xFF102030);
    f.settle();
    // The idle fill takes the style's red, green and blue but has alpha 0x80, although the style's
    // own colour is opaque.
    EXPECT_EQ(f.thumbColor(), 0x80102030u);
}

TEST(Scrollbar, AfterRebindingTheFirstScrollerNoLongerMovesTheBar) {
    BarForm f(400);
    const auto second = make<Scroller>(Orientation::Vertical);
    second->animationTime = 0;
    second->setFixedSize(100, 100);
    second->anchorTopLeft(150, 0);
    const auto column = make();
    column->setFixedSize(100, 200);
    second->content()->addChild(column);
    f.ui->root()->addChild(second);
    f.settle();

    // The first scroller's slots keep only their other handlers.
    const UIComponent& firstContent = *f.scroller->content();
    // Counts are compared before and after, since a handler left behind would let the old scroller
    // go on moving the thumb.
    const std::size_t moved = firstContent.moved.handlerCount();
    const std::size_t resized = firstContent.resized.handlerCount();
    const std::size_t scrollerResized = f.scroller->resized.handlerCount();
    f.bar->setScroller(second);
    f.settle();
    EXPECT_EQ(f.bar->scroller(), second);
    EXPECT_EQ(firstContent.moved.handlerCount(), moved - 1);
    EXPECT_EQ(firstContent.resized.handlerCount(), resized - 1);
    EXPECT_EQ(f.scroller->resized.handlerCount(), scrollerResized - 1);
    EXPECT_EQ(f.thumb(), gfx::Rect::makeXYWH(0, 0, 11, 50));
    f.scroller->setScrollOffset(false, -300);
    f.settle();
    // Makes sure the first scroller really moved; otherwise an unmoved thumb would prove nothing.
    ASSERT_EQ(f.offset(), -300);
    EXPECT_EQ(f.thumb(), gfx::Rect::makeXYWH(0, 0, 11, 50));
    second->setScrollOffset(false, -100);
    f.settle();
    EXPECT_EQ(f.thumb(), gfx::Rect::makeXYWH(0, 50, 11, 50));
}

TEST(Scrollbar, HorizontalBarFollowsAHorizontalScroller) {
    // Declared first and so destroyed last, which keeps the driven time in place for as long as
    // the UI and the widgets live.
    testing::DrivenClock clock;
    const auto ui = testing::makeUI();
    ui->root()->setFixedSize(300, 300);
    const auto scroller = make<Scroller>(Orientation::Horizontal);
    scroller->animationTime = 0;
    scroller->setFixedSize(100, 40);
    const auto row = make();
    row->setFixedSize(400, 40);
    scroller->content()->addChild(row);
    ui->root()->addChild(scroller);
    const auto bar = make<Scrollbar>();
    bar->setProperty(bar->orientation, Orientation::Horizontal);
    bar->anchorTopLeft(0, 40);
    bar->anchorRight(200);
    ui->root()->addChild(bar);
    bar->setScroller(scroller);
    scroller->setScrollOffset(false, -200);
    for (int i = 0; i < 4; ++i) {
        ui->processPendingUpdates();
    }
    // The bar is 300 - 200 = 100 long and shows 100 of 400, so the thumb is 25 long. Offset -200
    // of a range of 300 puts it at 200 / 4 = 50.
    EXPECT_EQ(bar->thumb()->bounds(), gfx::Rect::makeXYWH(50, 0, 25, 11));
}

}  // namespace
}  // namespace qm

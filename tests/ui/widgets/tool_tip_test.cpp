/*
 * Checks when a ToolTip shows, where its label is placed, when it goes away and how it looks.
 * Pointer moves are dispatched through the UI to the target that the tip belongs to, and time
 * passes only when a test advances the fake clock and runs a frame. Once the pointer has rested
 * long enough, the tip attaches its label to the UI, and the tests read the label's window
 * rectangle or its drawn pixels.
 */
#include "ui/widgets/tool_tip.h"

#include <string>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "tests/support/fake_millis_clock.h"
#include "tests/support/test_fonts.h"
#include "ui/core/fonts.h"
#include "ui/core/meta_mode_payload.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/image.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_styles.h"

namespace qm {
namespace {

// A UI 300 x 200 holding a 100 x 50 target at (10, 10) with a 20 x 20 child at (5, 5), and a
// component beside it; the tool tip is a child of the target. Frames are run by hand on a driven
// clock.
class ToolTipTest : public ::testing::Test {
  protected:
    // Declared first, so it exists before the UI and the components are built and is destroyed
    // after them.
    test::FakeMillisClock clock;
    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
    UIComponent::Ptr target = boost::make_shared<UIComponent>();
    UIComponent::Ptr inner = boost::make_shared<UIComponent>();
    UIComponent::Ptr beside = boost::make_shared<UIComponent>();
    boost::shared_ptr<ToolTip> tip = boost::make_shared<ToolTip>();

    // The final update applies the sizes and anchors, so that the first pointer move already finds
    // the components in their places.
    void SetUp() override {
        ui->root()->setFixedSize(300, 200);
        target->anchorTopLeft(10, 10);
        target->setFixedSize(100, 50);
        inner->anchorTopLeft(5, 5);
        inner->setFixedSize(20, 20);
        beside->anchorTopLeft(150, 10);
        beside->setFixedSize(20, 20);
        target->addChild(inner);
        ui->root()->addChild(target);
        ui->root()->addChild(beside);
        tip->setText(L"Tip");
        target->addChild(tip);
        ui->processPendingUpdates();
    }

    // The clock moves before the frame runs, so the frame sees the new time; frame takes seconds,
    // so 301 ms is passed as 0.301. Any label shown or hidden by the frame is laid out by the
    // update that follows.
    void wait(std::int64_t ms) {
        clock.advance(ms);
        ui->frame(float(ms) / 1000);
        ui->processPendingUpdates();
    }

    // Takes no time on the clock, so a test controls separately how long the pointer rests after
    // it.
    void moveTo(float x, float y) {
        ui->dispatchMouseMoveTo(x, y);
        ui->processPendingUpdates();
    }

    // Being attached is not enough; the label must also belong to this test's UI.
    bool shown() const { return tip->label()->isAttached() && tip->label()->ui() == ui; }
};

TEST_F(ToolTipTest, ShowsAfterMoreThan300MsOfRestTwentyBelowThePointer) {
    moveTo(60, 40);
    wait(300);
    EXPECT_FALSE(shown());
    // The limit is exclusive: at exactly 300 ms nothing shows, and one more millisecond brings the
    // tip up. Its top is the pointer's 40 plus 20.
    wait(1);
    ASSERT_TRUE(shown());
    EXPECT_EQ(tip->label()->windowRect().left, 60);
    EXPECT_EQ(tip->label()->windowRect().top, 60);
    EXPECT_EQ(tip->label()->text(), L"Tip");
    // Placed once: later moves over the target leave it where it is.
    moveTo(70, 45);
    wait(400);
    EXPECT_TRUE(shown());
    EXPECT_EQ(tip->label()->windowRect().left, 60);
    EXPECT_EQ(tip->label()->windowRect().top, 60);
}

TEST_F(ToolTipTest, APointerThatKeepsMovingNeverShowsIt) {
    // Two seconds pass in total, but each move starts the rest again and no single rest exceeds
    // 200 ms.
    for (int i = 0; i < 10; ++i) {
        moveTo(40 + float(i), 40);
        wait(200);
    }
    EXPECT_FALSE(shown());
    // Over a child of the target counts as over the target.
    moveTo(20, 20);
    // The point (20, 20) lies on the inner child, which covers 15 to 35 both ways in window
    // coordinates.
    wait(301);
    EXPECT_TRUE(shown());
}

TEST_F(ToolTipTest, LeavingHidesAndRestingAgainShowsAtTheNewPointer) {
    moveTo(60, 40);
    wait(301);
    ASSERT_TRUE(shown());
    // This is on the component beside the target. The tip has to go with the move itself, without
    // waiting for a frame.
    moveTo(155, 15);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(tip->label()->isAttached());
    wait(1000);
    EXPECT_FALSE(shown());
    moveTo(80, 30);
    wait(301);
    ASSERT_TRUE(shown());
    EXPECT_EQ(tip->label()->windowRect().left, 80);
    EXPECT_EQ(tip->label()->windowRect().top, 50);
}

TEST_F(ToolTipTest, ATipThatWouldCrossTheWindowsEdgeIsMovedInside) {
    test::useTestFontSet();
    Fonts::freeAll();
    // With the pointer at y 55 the tip would start at 75. One line of 15 plus the padding of 3
    // above and below reaches at least 96, past the new bottom of 90.
    ui->root()->setFixedSize(300, 90);
    tip->setText(L"A tip wider than the room right of the pointer");
    moveTo(100, 55);
    wait(301);
    ASSERT_TRUE(shown());
    const gfx::Rect box = tip->label()->windowRect();
    // These two conditions make the case meaningful: the tip fits the window's width, yet would
    // cross the right edge if it started at the pointer's x of 100. It then ends flush with both
    // edges.
    ASSERT_LT(box.width(), 300);
    ASSERT_GT(100 + box.width(), 300);
    EXPECT_EQ(box.right, 300);
    EXPECT_EQ(box.bottom, 90);
    // The tip does not take the pointer from its target.
    moveTo(101, 55);
    EXPECT_TRUE(shown());
    Fonts::freeAll();
}

TEST_F(ToolTipTest, AnEmptyTextIsNeverShown) {
    tip->setText(L"");
    moveTo(60, 40);
    wait(301);
    EXPECT_FALSE(shown());
    // Even a direct request to show is refused while the text is empty.
    tip->setShown(true);
    EXPECT_FALSE(shown());
    // Emptying the text of a shown tip hides it.
    tip->setText(L"Tip");
    // One pixel away from the last position, so that the target receives a fresh move and a new
    // rest begins.
    moveTo(61, 40);
    wait(301);
    ASSERT_TRUE(shown());
    tip->setText(L"");
    EXPECT_FALSE(shown());
}

TEST_F(ToolTipTest, RemovingTheTargetRemovesTheLabelAndStopsFollowingIt) {
    moveTo(60, 40);
    wait(301);
    ASSERT_TRUE(shown());
    target->removeFromParent();
    ui->processPendingUpdates();
    EXPECT_FALSE(tip->label()->isAttached());

    // The detached target's events no longer reach the tool tip.
    MouseEvent move(MouseEvent::kMove, MouseEvent::kMouse, MouseEvent::kNoButton, KeyModifiers(),
                    &emptyPayload, {50, 30});
    // Emitting straight into the detached target bypasses the UI's dispatch. Were the tip still
    // connected, the move would start a rest and leave a tick pending.
    target->mouseEvents(MouseEvent::kMove, UIComponent::kBubblePhase).emit(move);
    EXPECT_FALSE(tip->tickPending());

    // Attached again, it works as before.
    ui->root()->addChild(target);
    ui->processPendingUpdates();
    moveTo(60, 40);
    wait(301);
    EXPECT_TRUE(shown());
}

TEST_F(ToolTipTest, TakesNoPlaceAndHasTheLabelLook) {
    EXPECT_FALSE(tip->takesSpace());
    EXPECT_EQ(tip->size(), (gfx::Size{0, 0}));
    const Label& label = *tip->label();
    EXPECT_EQ(label.padding(), (Edges{3, 6, 3, 6}));
    // Checks that each body style is set on the label itself, so the look does not change with
    // what the label would inherit. The values are compared separately below.
    for (const auto& [key, value] : bodyTextStyle) {
        const StyleValue* held = label.styles().find(key);
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(held->isExplicit());
    }
    EXPECT_EQ(label.styles().value<styles::TextTypeFace>(), L"Sans");
    EXPECT_EQ(label.styles().value<styles::TextSize>(), 12);
    EXPECT_EQ(label.styles().value<styles::TextBaseLine>(), 12);
    EXPECT_EQ(label.styles().value<styles::TextLineHeight>(), 15);
    EXPECT_EQ(label.styles().value<styles::TextColor>(), gfx::Color(0xFF000000));
    EXPECT_EQ(label.backgroundColor, gfx::Color(0xFFF3EDC4));
    EXPECT_EQ(label.borderColor, gfx::Color(0x20000000));
    EXPECT_EQ(label.borderWidth, 1);
    EXPECT_EQ(label.shadowSize, 3);
}

TEST_F(ToolTipTest, DrawsItsTextInAPaleBoxBelowThePointer) {
    test::useTestFontSet();
    const test::TestResources resources;
    Fonts::freeAll();
    ui->root()->setProperty(ui->root()->backgroundColor, gfx::Color(0xFF6080A0));
    tip->setText(L"Installs the plug-in");
    moveTo(60, 40);
    wait(301);
    ASSERT_TRUE(shown());
    const gfx::Rect box = tip->label()->windowRect();
    // Makes sure the text was measured and gives the pixel checks below a box of useful width.
    EXPECT_GT(box.width(), 60);

    const auto surface = gfx::RasterSurface::make({300, 200});
    ASSERT_NE(surface, nullptr);
    ui->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(300, 200)));
    const auto picture = surface->makeImageSnapshot();
    ASSERT_TRUE(picture->writePng("tool-tip.png"));
    // Two pixels in is past the border of 1 and still within the padding, so the plain background
    // shows there.
    EXPECT_EQ(picture->colorAt(int(box.left) + 2, int(box.top) + 2), 0xFFF3EDC4u);
    int dark = 0;
    for (int y = int(box.top); y < int(box.bottom); ++y) {
        for (int x = int(box.left); x < int(box.right); ++x) {
            // Only the black text is dark enough in blue: the tip's background has C4 and the root
            // A0, both well above 60.
            dark += (picture->colorAt(x, y) & 0xFF) < 0x60 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 50);
    // Outside the tip the root shows.
    EXPECT_EQ(picture->colorAt(int(box.right) + 10, int(box.top) + 2), 0xFF6080A0u);
    Fonts::freeAll();
}

}  // namespace
}  // namespace qm

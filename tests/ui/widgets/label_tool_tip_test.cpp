// The label's own tool tip, on a driven wall clock: frames are run by hand, nothing sleeps.
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "tests/support/fake_millis_clock.h"
#include "tests/support/test_fonts.h"
#include "tests/ui/widgets/label_fixture.h"
#include "ui/core/fonts.h"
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

// A UI 300 x 100 holding, at (10, 10), a 40 x 30 label that cuts its text with an ellipsis. The
// fixed face gives every character 5 points, so 8 fit on a line.
class LabelToolTipTest : public testing::FixedFontLabelTest {
  protected:
    test::FakeMillisClock clock;
    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
    boost::shared_ptr<Label> label;

    void makeTruncated(const std::wstring& text, bool mouseEnabled = true) {
        ui->root()->setFixedSize(300, 100);
        label = makeLabel(text);
        label->setWrapMode(Label::kWrapEllipsis);
        label->setTextAlignment(Label::kAlignTextStart);
        label->setFixedSize(40, 30);
        label->anchorTopLeft(10, 10);
        label->setMouseEnabled(mouseEnabled);
        ui->root()->addChild(label);
        ui->processPendingUpdates();
    }

    // Advances the clock and runs one frame and the update pass after it.
    void wait(std::int64_t ms) {
        clock.advance(ms);
        ui->frame(float(ms) / 1000);
        ui->processPendingUpdates();
    }

    void moveTo(float x, float y) {
        ui->dispatchMouseMoveTo(x, y);
        ui->processPendingUpdates();
    }

    bool tipShown() const { return label->toolTip() != nullptr && label->toolTip()->parent() == ui->root(); }

    Label& tipLabel() const { return static_cast<Label&>(*label->toolTip()->children().at(0)); }
};

TEST_F(LabelToolTipTest, OpensAfterMoreThanHalfASecondOfRest) {
    struct Case {
        const char* name;
        std::wstring text;
    };
    const Case cases[] = {
        {"cut single line", L"a text far too long"},
        // Only the first paragraph is cut: the label still counts as truncated.
        {"earlier paragraph cut", L"a first line far too long\nab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui = boost::make_shared<UI>();
        makeTruncated(c.text);
        ASSERT_TRUE(label->truncated());
        moveTo(20, 15);
        ASSERT_EQ(ui->hovered(), label);
        wait(500);
        EXPECT_FALSE(tipShown());
        wait(1);
        ASSERT_TRUE(tipShown());
        EXPECT_EQ(tipLabel().text(), label->displayText());
    }
}

TEST_F(LabelToolTipTest, ShowsTheVisibleTextAsItIs) {
    struct Case {
        const char* name;
        std::wstring text;
        bool markup;
        std::wstring shown;
    };
    const Case cases[] = {
        {"mark-up removed", L"[b|bold] [c=go|link] text far too long", true, L"BOLD LINK TEXT FAR TOO LONG"},
        // Brackets of the visible text are not read as mark-up again.
        {"mark-up off", L"[b|x] text far too long", false, L"[B|X] TEXT FAR TOO LONG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui = boost::make_shared<UI>();
        makeTruncated(c.text);
        label->setMarkupEnabled(c.markup);
        label->setStyle<styles::TextCase>(1);
        ui->processPendingUpdates();
        ASSERT_TRUE(label->truncated());
        moveTo(20, 15);
        wait(501);
        ASSERT_TRUE(tipShown());
        EXPECT_EQ(tipLabel().text(), c.shown);
        EXPECT_EQ(tipLabel().displayText(), c.shown);
    }
}

TEST_F(LabelToolTipTest, MovingRestartsTheWait) {
    makeTruncated(L"a text far too long");
    moveTo(20, 15);
    wait(400);
    moveTo(22, 15);
    wait(500);
    EXPECT_FALSE(tipShown());
    wait(1);
    EXPECT_TRUE(tipShown());
    // Moving on an open tip leaves it open and in place.
    const gfx::Point placed = label->toolTip()->children().at(0)->position();
    moveTo(30, 20);
    wait(600);
    EXPECT_TRUE(tipShown());
    EXPECT_EQ(label->toolTip()->children().at(0)->position(), placed);
}

TEST_F(LabelToolTipTest, ClosesOnLeavePressReleaseAndDetachAndOpensOncePerEntry) {
    struct Case {
        const char* name;
        std::function<void()> close;
        bool pointerStays;
    };
    const Case cases[] = {
        {"leave", [this] { moveTo(200, 80); }, false},
        {"press", [this] { ui->dispatchMouseDown(MouseEvent::kLeft); }, true},
        {"release", [this] { ui->dispatchMouseUp(MouseEvent::kLeft); }, true},
        {"right press", [this] { ui->dispatchMouseDown(MouseEvent::kRight); }, true},
        {"detach", [this] { label->removeFromParent(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui = boost::make_shared<UI>();
        makeTruncated(L"a text far too long");
        moveTo(20, 15);
        wait(501);
        ASSERT_TRUE(tipShown());
        const UIComponent::Ptr tip = label->toolTip();
        c.close();
        ui->processPendingUpdates();
        EXPECT_EQ(label->toolTip(), nullptr);
        EXPECT_EQ(tip->parent(), nullptr);
        if (c.pointerStays) {
            // At most once per entry: resting and moving on do not open it again.
            moveTo(21, 15);
            wait(1000);
            wait(1000);
            EXPECT_EQ(label->toolTip(), nullptr);
        }
    }
    // Leaving and entering again opens it again, at the new position.
    moveTo(200, 80);
    ui->root()->addChild(label);
    ui->processPendingUpdates();
    moveTo(25, 30);
    wait(501);
    ASSERT_TRUE(tipShown());
    // 20 above the pointer, inside the container's padding of 5.
    EXPECT_EQ(label->toolTip()->children().at(0)->windowRect().top, 30 - 20 + 5);
}

TEST_F(LabelToolTipTest, NoTipWithoutTruncationOrWithoutMouseTargeting) {
    struct Case {
        const char* name;
        std::wstring text;
        bool mouseEnabled;
    };
    const Case cases[] = {
        {"fits", L"short", true},
        // A label without links is no mouse target by itself, so it is never hovered.
        {"not a target", L"a text far too long", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui = boost::make_shared<UI>();
        makeTruncated(c.text, c.mouseEnabled);
        moveTo(20, 15);
        wait(501);
        wait(1000);
        EXPECT_EQ(label->toolTip(), nullptr);
        label->showToolTip();
        EXPECT_EQ(label->toolTip() != nullptr, label->truncated());
    }
}

TEST_F(LabelToolTipTest, TipCoversTheRootAndIsPlacedAbovePointer) {
    makeTruncated(L"a text far too long");
    ui->root()->setStyle<styles::TextColor>(0xFF00FF00);
    moveTo(30, 25);
    wait(501);
    ASSERT_TRUE(tipShown());
    const UIComponent& container = *label->toolTip();
    EXPECT_EQ(container.windowRect(), gfx::Rect::makeXYWH(0, 0, 300, 100));
    EXPECT_FALSE(container.isMouseEnabled());
    EXPECT_FALSE(container.childrenMouseEnabled());
    EXPECT_TRUE(container.keepChildrenInside());
    EXPECT_EQ(container.padding(), (Edges{5, 5, 5, 5}));
    const Label& tip = tipLabel();
    // At the pointer moved up by 20, inside the container's padding.
    EXPECT_EQ(tip.windowRect().left, 30 + 5);
    EXPECT_EQ(tip.windowRect().top, 25 - 20 + 5);
    EXPECT_EQ(tip.backgroundColor, gfx::Color(0xC0000000));
    EXPECT_EQ(tip.padding(), (Edges{3, 5, 3, 5}));
    EXPECT_EQ(tip.borderWidth, 1);
    EXPECT_EQ(tip.cornerRadii()[0], 3);
    EXPECT_EQ(tip.maxSize().width, 280);
    EXPECT_EQ(tip.wrapMode(), Label::kWrapWord);
    // The border follows the inherited text colour.
    EXPECT_EQ(tip.borderColor, gfx::Color(0xFF00FF00));
    ui->root()->setStyle<styles::TextColor>(0xFF0000FF);
    ui->processPendingUpdates();
    EXPECT_EQ(tip.borderColor, gfx::Color(0xFF0000FF));
}

TEST_F(LabelToolTipTest, TipIsAtMost600Wide) {
    makeTruncated(L"a text far too long");
    ui->root()->setFixedSize(1000, 100);
    ui->processPendingUpdates();
    moveTo(20, 15);
    wait(501);
    ASSERT_TRUE(tipShown());
    EXPECT_EQ(tipLabel().maxSize().width, 600);
}

TEST_F(LabelToolTipTest, DrawsTheWholeTextOnADarkBox) {
    makeTruncated(L"a text far too long for its box");
    test::useTestFontSet();
    const test::TestResources resources;
    ui->root()->applyStyles(bodyTextStyle);
    ui->root()->setProperty(ui->root()->backgroundColor, gfx::Color(0xFFFFFFFF));
    ui->processPendingUpdates();
    moveTo(30, 35);
    wait(501);
    ASSERT_TRUE(tipShown());
    const gfx::Rect box = tipLabel().windowRect();
    // The whole text on one line in the bundled face.
    EXPECT_EQ(tipLabel().lineCount(), 1);
    EXPECT_GT(box.width(), 120);

    const auto surface = gfx::RasterSurface::make({300, 100});
    ASSERT_NE(surface, nullptr);
    ui->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(300, 100)));
    const auto picture = surface->makeImageSnapshot();
    ASSERT_TRUE(picture->writePng("label-tool-tip.png"));
    // Black at alpha 192 over white, a white border, white text.
    const gfx::Color inside = picture->colorAt(int(box.left) + 3, int(box.top) + 2);
    EXPECT_NEAR(int(inside & 0xFF), 0x3F, 2);
    EXPECT_EQ(picture->colorAt(int(box.left) + 20, int(box.top)), 0xFFFFFFFFu);
    int light = 0;
    for (int y = int(box.top) + 3; y < int(box.bottom) - 3; ++y) {
        for (int x = int(box.left) + 5; x < int(box.right) - 5; ++x) {
            light += (picture->colorAt(x, y) & 0xFF) > 0xC0 ? 1 : 0;
        }
    }
    EXPECT_GT(light, 50);
}

}  // namespace
}  // namespace qm

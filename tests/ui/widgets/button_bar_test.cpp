/*
 * Tests a bar with a status text, a busy spinner and buttons, laid out in a real component tree.
 * Changes are made on the bar, pending updates are then processed, and positions, colours and
 * styles are read back. Mouse input goes through the UI's dispatch calls, so hover and press take
 * the usual route to the button. A separate test checks the style preset of the primary button.
 */
#include "ui/widgets/button_bar.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "tests/ui/core/component_fixture.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/label.h"
#include "ui/widgets/primary_button_style.h"
#include "ui/widgets/progress_spinner.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_styles.h"

namespace qm {
namespace {

// Holds one bar in a 600 by 100 root. The expected right edges are worked out from that width, so
// changing it breaks the button positions.
class ButtonBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui_->root()->setFixedSize(600, 100);
        // Fill stretches the bar to the root's 600 pixels, while its height stays its own 56 and
        // not the root's 100.
        bar_->setHorizontalAlignment(UIComponent::kAlignFill);
        ui_->root()->addChild(bar_);
    }

    // Call this after a change and before reading layout or hover and press colours, since these
    // follow from the pending updates.
    void settle() { ui_->processPendingUpdates(); }

    boost::shared_ptr<UI> ui_ = testing::makeUI();
    boost::shared_ptr<ButtonBar> bar_ = boost::make_shared<ButtonBar>();
};

TEST_F(ButtonBarTest, IsAHalfBlackBarInTheLargeLightText) {
    settle();
    EXPECT_EQ(bar_->backgroundColor, 0x80000000u);
    EXPECT_EQ(bar_->size(), (gfx::Size{600, 56}));
    EXPECT_FLOAT_EQ(bar_->spacing(), 20);
    EXPECT_EQ(bar_->padding().right, 40);
    EXPECT_EQ(bar_->styles().value<styles::TextWeight>(), 0);
    EXPECT_EQ(bar_->styles().value<styles::TextSize>(), 22);
    EXPECT_EQ(bar_->statusLabel()->styles().value<styles::TextLineHeight>(), 27);
    bar_->setText(L"Working");
    // The bar passes its text on to the label at once, with no update needed.
    EXPECT_EQ(bar_->statusLabel()->text(), L"Working");
}

TEST_F(ButtonBarTest, BusyShowsTheSpinnerAndNarrowsTheLeftPadding) {
    settle();
    EXPECT_EQ(bar_->spinner()->visibility(), UIComponent::kCollapsed);
    EXPECT_EQ(bar_->padding().left, 40);
    // The collapsed spinner takes up neither width nor spacing, so the label starts right at the
    // padding.
    EXPECT_FLOAT_EQ(bar_->statusLabel()->position().x, 40);

    bar_->setBusy(true);
    settle();
    EXPECT_TRUE(bar_->isBusy());
    EXPECT_EQ(bar_->spinner()->visibility(), UIComponent::kVisible);
    EXPECT_EQ(bar_->padding().left, 20);
    // The spinner is centred in the bar: (56 - 32) / 2 = 12.
    EXPECT_EQ(bar_->spinner()->bounds(), gfx::Rect::makeXYWH(20, 12, 32, 32));
    // Left padding, spinner width and spacing add up to 72.
    EXPECT_FLOAT_EQ(bar_->statusLabel()->position().x, 20 + 32 + 20);

    bar_->setBusy(false);
    settle();
    EXPECT_EQ(bar_->spinner()->visibility(), UIComponent::kCollapsed);
    // Leaving the busy state must bring back the wide padding as well as hide the spinner.
    EXPECT_FLOAT_EQ(bar_->statusLabel()->position().x, 40);
}

TEST_F(ButtonBarTest, IdleBarLetsItsSpinnerRest) {
    settle();
    ui_->frame(1.0f / 60);
    EXPECT_FALSE(bar_->spinner()->tickPending());
    // A second frame shows that the spinner did not ask for another tick during the first one.
    ui_->frame(1.0f / 60);
    EXPECT_FALSE(bar_->spinner()->tickPending());
    bar_->setBusy(true);
    settle();
    // Going busy must start the ticks again, or the spinner would appear but stand still.
    EXPECT_TRUE(bar_->spinner()->tickPending());
}

TEST_F(ButtonBarTest, ButtonsStandAtTheRightEndCentredAndPrimaryOnesAreGreen) {
    const auto cancel = bar_->addButton(false);
    cancel->setText(L"Cancel");
    const auto ok = bar_->addButton(true);
    ok->setText(L"Ok");
    settle();
    // The bar has two children of its own before any button, so the buttons follow at 2 and 3 in
    // the order they were added.
    ASSERT_EQ(bar_->children().size(), 4u);
    EXPECT_EQ(bar_->children()[2], cancel);
    EXPECT_EQ(bar_->children()[3], ok);
    for (const auto& button : {cancel, ok}) {
        EXPECT_FLOAT_EQ(button->size().height, 36);
        // Centred vertically: (56 - 36) / 2 = 10.
        EXPECT_FLOAT_EQ(button->position().y, 10);
        EXPECT_EQ(button->padding().left, 20);
        EXPECT_EQ(button->padding().right, 20);
    }
    // Button widths depend on the measured text, so the edges are compared to within half a pixel.
    EXPECT_NEAR(ok->bounds().right, 600 - 40, 0.5);
    // The gap between the buttons is the bar's spacing of 20.
    EXPECT_NEAR(cancel->bounds().right + 20, ok->position().x, 0.5);

    // A button that is not primary has a fully transparent background.
    EXPECT_EQ(cancel->backgroundColor, 0u);
    EXPECT_EQ(ok->backgroundColor, 0xFF4CBF4Au);
    const gfx::Rect r = ok->windowRect();
    // A point 5 pixels inside the button's corner, in window coordinates, is enough to hover it.
    ui_->dispatchMouseMoveTo(r.left + 5, r.top + 5);
    settle();
    EXPECT_EQ(ok->backgroundColor, 0xFF54D352u);
    EXPECT_EQ(ok->label()->styles().value<styles::TextColor>(), 0xFFFFFFFFu);
    ui_->dispatchMouseDown(MouseEvent::kLeft);
    settle();
    // The clicked colour equals the resting one, so pressing looks like the hover highlight going
    // away.
    EXPECT_EQ(ok->backgroundColor, 0xFF4CBF4Au);
    EXPECT_EQ(ok->label()->styles().value<styles::TextColor>(), 0xFFFFFFFFu);
    ui_->dispatchMouseUp(MouseEvent::kLeft);
}

TEST(PrimaryButtonStyle, IsTheExtraLargePresetInLightWhiteOnGreen) {
    // Every value of the text preset, with the weight replaced.
    for (const auto& [key, value] : extraLargeTextStyle) {
        // The weight is the one preset value that the button style changes, so it is checked
        // separately below.
        if (key == styleKey<styles::TextWeight>()) {
            continue;
        }
        const StyleValue* own = primaryButtonStyle.find(key);
        // The pointer is used on the next line, so a missing key must end the test here.
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(own->isExplicit());
    }
    // The loop proves only that the keys are present and explicit. Comparing values needs their
    // tag types, so they are listed one by one.
    EXPECT_EQ(primaryButtonStyle.value<styles::TextTypeFace>(),
              extraLargeTextStyle.value<styles::TextTypeFace>());
    EXPECT_EQ(primaryButtonStyle.value<styles::TextSize>(), extraLargeTextStyle.value<styles::TextSize>());
    EXPECT_EQ(primaryButtonStyle.value<styles::TextBaseLine>(),
              extraLargeTextStyle.value<styles::TextBaseLine>());
    EXPECT_EQ(primaryButtonStyle.value<styles::TextCapLine>(),
              extraLargeTextStyle.value<styles::TextCapLine>());
    EXPECT_EQ(primaryButtonStyle.value<styles::TextLineHeight>(),
              extraLargeTextStyle.value<styles::TextLineHeight>());
    // The five extra entries are the two text colours and the three backgrounds; the weight
    // replaces an existing entry and adds none.
    EXPECT_EQ(primaryButtonStyle.size(), extraLargeTextStyle.size() + 5);
    EXPECT_EQ(primaryButtonStyle.value<styles::TextWeight>(), 0);
    EXPECT_EQ(primaryButtonStyle.value<styles::TextColor>(), 0xFFFFFFFFu);
    // The hover text colour is set to the same white so that the label does not change when the
    // background lightens.
    EXPECT_EQ(primaryButtonStyle.value<styles::TextColorHover>(), 0xFFFFFFFFu);
    EXPECT_EQ(primaryButtonStyle.value<TextButton::BackgroundColor>(), 0xFF4CBF4Au);
    EXPECT_EQ(primaryButtonStyle.value<TextButton::HoveredBackgroundColor>(), 0xFF54D352u);
    EXPECT_EQ(primaryButtonStyle.value<TextButton::ClickedBackgroundColor>(), 0xFF4CBF4Au);
}

}  // namespace
}  // namespace qm

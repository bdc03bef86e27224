/*
 * Drives a WarningContainer through opening and closing by hand. The fixture attaches it to a UI
 * with a fixed-advance typeface, so line counts and heights can be worked out on paper, and step()
 * moves a fake clock so that the animation can be inspected part way.
 */
#include "ui/widgets/warning_container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include <boost/make_shared.hpp>

#include "tests/support/fake_millis_clock.h"
#include "ui/core/fonts.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/fixed_typeface.h"
#include "ui/widgets/label.h"

namespace qm {
namespace {

// A warning 300 wide in an attached UI, its text in the fixed-advance face (11 per character at the
// preset's size 22; line height 27).
class WarningContainerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gfx::FontStyle light;
        light.weight = 300;
        Fonts::insert(L"Fixed", light, std::make_shared<gfx::FixedTypeface>());
        warning->setStyle<styles::TextTypeFace>(L"Fixed");
        warning->setFixedWidth(300);
        ui->root()->setFixedSize(400, 300);
        ui->root()->addChild(warning);
        step(0);
    }
    // The typeface was put into a registry reached through static calls, so it is emptied here to
    // keep one test's fonts out of the next.
    void TearDown() override { Fonts::freeAll(); }

    // The clock moves first so that the frame already sees the new time. frame() takes seconds,
    // hence the factor: 200 ms is passed as 0.2. A step of 0 runs a frame and an update pass
    // without moving time.
    void step(std::int64_t ms) {
        clock.advance(ms);
        ui->frame(float(ms) * 0.001f);
        ui->processPendingUpdates();
    }

    test::FakeMillisClock clock;
    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
    boost::shared_ptr<WarningContainer> warning = boost::make_shared<WarningContainer>();
};

TEST_F(WarningContainerTest, StartsCollapsedOnTheAlertColourWithTheLightExtraLargeText) {
    EXPECT_FALSE(warning->isExpanded());
    EXPECT_FLOAT_EQ(warning->size().height, 0);
    EXPECT_NE(warning->visibility(), UIComponent::kVisible);
    EXPECT_EQ(warning->backgroundColor, 0xFFBF312Eu);
    EXPECT_EQ(warning->padding(), (Edges{10, 20, 10, 20}));
    const Label& label = *warning->label();
    EXPECT_EQ(label.styles().value<styles::TextSize>(), 22);
    EXPECT_EQ(label.styles().value<styles::TextLineHeight>(), 27);
    EXPECT_EQ(label.styles().value<styles::TextWeight>(), 0);
    EXPECT_EQ(label.textAlignment(), Label::kAlignTextStart);
    EXPECT_EQ(label.wrapMode(), Label::kWrapWord);
    EXPECT_EQ(label.horizontalAlignment(), UIComponent::kAlignFill);
}

TEST_F(WarningContainerTest, TextExpandsToTheWrappedHeightAndEmptyTextCollapsesWithTheOldWordsShown) {
    // 61 characters at 11 each over a 260 wide line, broken after words: four lines.
    const std::wstring text = L"The download failed twice and the installer will retry it now";
    // A line holds 23 characters (253 of 260). "twice and the installer" is exactly 23, but 24
    // with the space after it, or 264, so "installer" moves down when that space counts; "it"
    // moves down for the same reason, which makes four lines.
    warning->setText(text);
    EXPECT_TRUE(warning->isExpanded());
    step(200);
    step(0);
    const Label& label = *warning->label();
    EXPECT_EQ(label.lineCount(), 4);
    EXPECT_FLOAT_EQ(label.size().width, 260);
    // Four lines of 27 plus the padding of 10 above and 10 below, 128 in all. The 260 of the label
    // is likewise 300 less 20 on each side.
    EXPECT_FLOAT_EQ(warning->size().height, 4 * 27 + 20);
    EXPECT_EQ(warning->visibility(), UIComponent::kVisible);

    warning->setText(L"");
    // The state flips at once while the height takes 200 ms to follow: after 50 ms it is still
    // between 0 and 128, and after 150 more it is 0 and the container is hidden.
    EXPECT_FALSE(warning->isExpanded());
    step(50);
    EXPECT_EQ(label.text(), text);
    EXPECT_EQ(label.lineCount(), 4);
    EXPECT_GT(warning->size().height, 0);
    EXPECT_LT(warning->size().height, 4 * 27 + 20);
    EXPECT_EQ(warning->visibility(), UIComponent::kVisible);
    step(150);
    EXPECT_FLOAT_EQ(warning->size().height, 0);
    EXPECT_EQ(warning->visibility(), UIComponent::kHidden);

    // A shorter text opens to its own height.
    warning->setText(L"Disk full");
    step(200);
    step(0);
    EXPECT_EQ(label.lineCount(), 1);
    EXPECT_FLOAT_EQ(warning->size().height, 27 + 20);
}

}  // namespace
}  // namespace qm

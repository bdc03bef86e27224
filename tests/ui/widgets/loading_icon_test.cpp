/*
 * Lays a LoadingIcon out once in a 400 x 300 UI, then checks its caption's text and style and
 * compares the window rectangles of caption and spinner. The update pass has to come before any of
 * the reads, because sizes and positions are taken from that layout.
 */
#include "ui/widgets/loading_icon.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "tests/ui/core/component_fixture.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/label.h"
#include "ui/widgets/progress_spinner.h"

namespace qm {
namespace {

TEST(LoadingIcon, PutsItsCaptionAboveTheSpinner) {
    const auto ui = testing::makeUI();
    ui->root()->setFixedSize(400, 300);
    auto icon = boost::make_shared<LoadingIcon>();
    icon->setText(L"Loading...");
    ui->root()->addChild(icon);
    ui->processPendingUpdates();
    EXPECT_EQ(icon->label()->text(), L"Loading...");
    EXPECT_EQ(icon->label()->styles().value<styles::TextWeight>(), 0);
    EXPECT_EQ(icon->label()->styles().value<styles::TextLineHeight>(), 27);
    EXPECT_GE(icon->size().width, 100);

    const gfx::Rect caption = icon->label()->windowRect();
    const gfx::Rect spinner = icon->spinner()->windowRect();
    EXPECT_EQ(spinner.width(), 50);
    EXPECT_EQ(spinner.height(), 50);
    // Spinner top minus caption bottom is positive only when the caption is the upper one, so this
    // checks the order as well as the gap.
    EXPECT_FLOAT_EQ(spinner.top - caption.bottom, 10);
    // Both centred across the icon.
    const gfx::Rect whole = icon->windowRect();
    const float middle = (whole.left + whole.right) / 2;
    EXPECT_NEAR((caption.left + caption.right) / 2, middle, 0.5);
    EXPECT_NEAR((spinner.left + spinner.right) / 2, middle, 0.5);
}

}  // namespace
}  // namespace qm

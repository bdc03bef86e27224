#include "frontend/action_bar.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "frontend/action_bar_row.h"
#include "tests/support/test_fonts.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/label.h"
#include "ui/widgets/progress_spinner.h"
#include "ui/widgets/text_button.h"

namespace qm {
namespace {

class ActionBarTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::useTestFontSet(); }

    ActionBarTest() {
        ui_->root()->setFixedSize(1000, 56);
        ui_->root()->backgroundColor = 0xff222222;
        ui_->root()->addChild(bar_);
        bar_->spinner()->setClock([] { return std::int64_t(0); });
        settle();
    }

    void apply(InstallerMode mode, std::size_t count) {
        bar_->apply(actionBarRow(mode, count));
        settle();
    }
    void settle() { ui_->processPendingUpdates(); }

    std::wstring text() const { return bar_->statusLabel()->text(); }
    bool shown(const UIComponent& component) const { return component.visibility() == UIComponent::kVisible; }
    bool collapsed(const UIComponent& component) const {
        return component.visibility() == UIComponent::kCollapsed;
    }

    // A picture of the bar in the build folder.
    void writePicture(const char* name) {
        const gfx::ISize pixels = ui_->pixelSize();
        const auto surface = gfx::RasterSurface::make(pixels);
        ASSERT_NE(surface, nullptr);
        ui_->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(pixels.width, pixels.height)));
        ASSERT_TRUE(surface->makeImageSnapshot()->writePng(name));
    }

    test::TestResources resources_;
    boost::shared_ptr<UI> ui_ = boost::make_shared<UI>();
    boost::shared_ptr<ActionBar> bar_ = boost::make_shared<ActionBar>();
};

TEST_F(ActionBarTest, StartsWithCollapsedCancelAndPrimaryInstallButtons) {
    const auto& cancel = *bar_->cancelButton();
    const auto& action = *bar_->actionButton();
    EXPECT_EQ(cancel.text(), L"Cancel");
    EXPECT_EQ(action.text(), L"Install");
    EXPECT_TRUE(collapsed(cancel));
    EXPECT_TRUE(collapsed(action));
    // Cancel left of the action button, both after the status text.
    const auto& children = bar_->children();
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[2], bar_->cancelButton());
    EXPECT_EQ(children[3], bar_->actionButton());
    EXPECT_EQ(action.styles().value<TextButton::BackgroundColor>(), 0xff4cbf4au);
    EXPECT_NE(cancel.styles().value<TextButton::BackgroundColor>(), 0xff4cbf4au);
    EXPECT_EQ(bar_->horizontalAlignment(), UIComponent::kAlignFill);
    EXPECT_EQ(bar_->size().width, 1000);
    EXPECT_EQ(bar_->backgroundColor, 0x80000000u);
}

// One install as the user meets it: choose, run, finish, dismiss, choose again.
TEST_F(ActionBarTest, FollowsARunFromTheChoiceToTheClosingMessage) {
    const auto& cancel = *bar_->cancelButton();
    const auto& action = *bar_->actionButton();

    apply(InstallerMode::SelectInstall, 0);
    EXPECT_TRUE(shown(*bar_));
    EXPECT_TRUE(shown(cancel));
    EXPECT_TRUE(shown(action));
    EXPECT_FALSE(action.isEnabled());
    EXPECT_EQ(text(), L"Select plugins to install.");
    writePicture("action_bar_choose_none.png");

    apply(InstallerMode::SelectInstall, 2);
    EXPECT_TRUE(action.isEnabled());
    EXPECT_EQ(text(), L"2 plugins selected for installation.");

    apply(InstallerMode::Working, 0);
    EXPECT_TRUE(shown(*bar_));
    EXPECT_TRUE(collapsed(cancel));
    EXPECT_TRUE(collapsed(action));
    EXPECT_EQ(text(), L"2 plugins selected for installation.") << "kept until a task has a status";

    // A product's name in a status is shown as written, on one line.
    bar_->showStatus(L"Installing [c=x|Synth]\n2...");
    settle();
    EXPECT_EQ(bar_->statusLabel()->displayText(), L"Installing [c=x|Synth] 2...");
    EXPECT_FALSE(bar_->statusLabel()->isMouseEnabled());

    bar_->showStatus(L"Installing Synth...");
    settle();
    EXPECT_EQ(text(), L"Installing Synth...");
    EXPECT_TRUE(bar_->isBusy());
    EXPECT_TRUE(shown(*bar_->spinner()));
    writePicture("action_bar_working.png");
    bar_->showStatus(L"");
    settle();
    EXPECT_FALSE(bar_->isBusy());
    EXPECT_TRUE(collapsed(*bar_->spinner()));
    EXPECT_EQ(text(), L"Installing Synth...");

    apply(InstallerMode::Idle, 0);
    EXPECT_TRUE(collapsed(*bar_));
    bar_->showFinished(L"Done!");
    settle();
    EXPECT_TRUE(shown(*bar_));
    EXPECT_TRUE(shown(action));
    EXPECT_TRUE(action.isEnabled());
    EXPECT_EQ(action.text(), L"Sweet!");
    EXPECT_TRUE(collapsed(cancel));
    EXPECT_EQ(text(), L"Done!");
    writePicture("action_bar_done.png");

    // "Sweet!" leads to the idle row again, and the next choice captions its button afresh.
    apply(InstallerMode::Idle, 0);
    EXPECT_TRUE(collapsed(*bar_));
    EXPECT_TRUE(collapsed(action));
    EXPECT_EQ(text(), L"");
    apply(InstallerMode::SelectUninstall, 3);
    EXPECT_EQ(action.text(), L"Uninstall");
    EXPECT_TRUE(action.isEnabled());
    EXPECT_EQ(text(), L"3 plugins selected for uninstallation.");
    writePicture("action_bar_choose_uninstall.png");
    apply(InstallerMode::SelectInstall, 0);
    EXPECT_EQ(action.text(), L"Install");
    EXPECT_FALSE(action.isEnabled());
}

TEST_F(ActionBarTest, AScreenOverTheListCollapsesTheBar) {
    apply(InstallerMode::SelectUninstall, 1);
    apply(InstallerMode::Configure, 1);
    EXPECT_TRUE(collapsed(*bar_));
    EXPECT_TRUE(collapsed(*bar_->cancelButton()));
    EXPECT_TRUE(collapsed(*bar_->actionButton()));
    EXPECT_EQ(text(), L"");
}

}  // namespace
}  // namespace qm

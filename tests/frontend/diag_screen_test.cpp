#include "frontend/diag_screen.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <memory>

#include "platform/linux/clipboard.h"
#include "platform/linux/in_memory_clipboard.h"
#include "sdk/src/common/util/resource.h"
#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/support_email_address.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/frontend/ui_clicks.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/label.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/v_list_container.h"

namespace fs = boost::filesystem;

namespace qm {
namespace {

// Title, description and copy button come before the spacer and the report lines.
constexpr std::size_t kFirstLine = 4;

class DiagScreenTest : public ::testing::Test {
  protected:
    DiagScreenTest() {
        test::writeBundle(folder_.path() / "VST3" / "Alpha.vst3", "1.2.0");
        inputs_.systemName = L"Testix 7";
        inputs_.dataFolder = folder_.path() / "data/";
        inputs_.oldDataFolder = folder_.path() / "old/";
        InstallLocation vst3(PluginFormat::VST3, true, L"vst3", L"VST3", L"vst3", L"vst3",
                             folder_.path() / "VST3");
        vst3.enabled = true;
        inputs_.locations = {vst3};
        inputs_.products = {{L"Alpha", L"Alpha"}};
        inputs_.log = L"[2026-01-01 10:00:00:Quillmarsh Installer 1~1:INFO] [b|x] kept as written\nsecond";
        previousClipboard_ = setClipboardBackend(clipboard_);
    }
    ~DiagScreenTest() override { setClipboardBackend(previousClipboard_); }

    // The screen filling a window-sized UI.
    boost::shared_ptr<DiagScreen> open() {
        const auto screen = boost::make_shared<DiagScreen>(inputs_);
        screen->anchorAll(0);
        ui_->root()->setFixedSize(1000, 700);
        ui_->root()->addChild(screen);
        settle();
        return screen;
    }

    void settle() {
        for (int pass = 0; pass < 4; ++pass)
            ui_->processPendingUpdates();
    }

    void click(const UIComponent& target) {
        test::clickCentre(*ui_, target);
        settle();
    }

    test::TempFolder folder_;
    DiagnosticsReportInputs inputs_;
    std::shared_ptr<InMemoryClipboard> clipboard_ = std::make_shared<InMemoryClipboard>();
    std::shared_ptr<ClipboardBackend> previousClipboard_;
    boost::shared_ptr<UI> ui_ = boost::make_shared<UI>();
    boost::shared_ptr<const int> token_ = boost::make_shared<const int>(0);
};

TEST_F(DiagScreenTest, ShowsTheReportOneLiteralLabelPerLine) {
    const auto screen = open();
    EXPECT_EQ(screen->report, diagnosticsReport(inputs_));
    const std::vector<std::wstring> parts = split(screen->report, L'\n');
    const auto& children = screen->list->children();
    ASSERT_EQ(children.size(), kFirstLine + parts.size() + 1);

    const auto title = boost::dynamic_pointer_cast<Label>(children[0]);
    const auto description = boost::dynamic_pointer_cast<Label>(children[1]);
    ASSERT_TRUE(title && description);
    EXPECT_EQ(title->text(), L"Need help?");
    EXPECT_EQ(description->text(), L"Please contact " + std::wstring(supportEmailAddress()) +
                                       L".\nTo help diagnose your problem, we've gathered some information "
                                       L"below that you can paste in your email.");
    EXPECT_EQ(children[2], screen->copyButton());
    EXPECT_FLOAT_EQ(children[3]->size().height, 10);
    EXPECT_FLOAT_EQ(children.back()->size().height, 70);

    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto line = boost::dynamic_pointer_cast<Label>(children[kFirstLine + i]);
        ASSERT_TRUE(line) << i;
        EXPECT_EQ(line->text(), parts[i]);
        EXPECT_EQ(line->displayText(), parts[i]);
        EXPECT_FALSE(line->markupEnabled());
        EXPECT_FALSE(line->isCached());
        EXPECT_EQ(line->wrapMode(), Label::kWrapWord);
        EXPECT_EQ(line->padding().left, 65);
        EXPECT_EQ(line->padding().right, 65);
    }
    EXPECT_EQ(parts[0], L"System Info:");
    EXPECT_EQ(parts[1], L"  Testix 7");
    // The log line keeps its brackets; the closing "\n\n" gives two empty lines.
    bool literal = false;
    for (const auto& part : parts)
        literal = literal || part.find(L"[b|x] kept as written") != std::wstring::npos;
    EXPECT_TRUE(literal);
    EXPECT_EQ(parts[parts.size() - 2], L"");
    EXPECT_EQ(parts.back(), L"");
}

TEST_F(DiagScreenTest, CopyPutsExactlyTheReportOnTheClipboard) {
    const auto screen = open();
    clipboard_->setText(L"before");
    click(*screen->copyButton());
    EXPECT_EQ(clipboard_->text(), screen->report);
    EXPECT_EQ(screen->report.substr(screen->report.size() - 2), L"\n\n");
    EXPECT_NE(screen->report.find(inputs_.log), std::wstring::npos);
}

TEST_F(DiagScreenTest, DoneFiresOncePerClickWithTheScreen) {
    const auto screen = open();
    int fired = 0;
    screen->done.connect(token_, [&](DiagScreen& which) {
        EXPECT_EQ(&which, screen.get());
        ++fired;
    });
    click(*screen->doneButton());
    EXPECT_EQ(fired, 1);
    click(*screen->doneButton());
    EXPECT_EQ(fired, 2);
}

TEST_F(DiagScreenTest, CopyButtonIs36HighAndAsWideAsItsCaption) {
    const auto screen = open();
    const auto& button = screen->copyButton();
    EXPECT_FLOAT_EQ(button->size().height, 36);
    const float captionWidth = button->label()->size().width;
    EXPECT_GT(captionWidth, 50);
    EXPECT_NEAR(button->size().width, captionWidth + 40, 1);
    EXPECT_FLOAT_EQ(button->position().x, 65);
    // A wider window leaves it as it is.
    const gfx::Size before = button->size();
    ui_->root()->setFixedSize(1400, 700);
    settle();
    EXPECT_EQ(button->size(), before);
}

TEST_F(DiagScreenTest, ALongLineWrapsInsideTheSidePaddings) {
    inputs_.log.clear();
    for (int i = 0; i < 120; ++i)
        inputs_.log += L"word ";
    const auto screen = open();
    const auto& children = screen->list->children();
    boost::shared_ptr<Label> longLine;
    for (const auto& child : children) {
        const auto label = boost::dynamic_pointer_cast<Label>(child);
        if (label && label->text().size() > 500)
            longLine = label;
    }
    ASSERT_TRUE(longLine);
    EXPECT_GT(longLine->lineCount(), 1);
    EXPECT_LE(longLine->textWidth(), longLine->size().width - 130 + 0.5f);
}

TEST(DiagScreenPicture, NeedHelpPage) {
    test::useTestFontSet();
    Fonts::freeAll();
    initResourceFolder(gallery::defaultResourceFolder());
    test::TempFolder folder;
    test::writeBundle(folder.path() / "VST3" / "Alpha.vst3", "1.2.0");
    DiagnosticsReportInputs inputs;
    inputs.systemName = L"Debian GNU/Linux 12 (bookworm)";
    inputs.dataFolder = "/Library/Application Support/Quillmarsh/";
    inputs.oldDataFolder = folder.path() / "old/";
    InstallLocation vst3(PluginFormat::VST3, true, L"vst3", L"VST3", L"vst3", L"vst3",
                         folder.path() / "VST3");
    vst3.enabled = true;
    InstallLocation au(PluginFormat::AU, true, L"au", L"AU", L"au", L"component",
                       folder.path() / "Components");
    inputs.locations = {vst3, au};
    inputs.products = {{L"Alpha Synth", L"Alpha"}};
    inputs.log =
        L"[2026-12-14 21:00:00:Quillmarsh Installer 42~1:INFO] Started [b|not bold]\n"
        L"[2026-12-14 21:00:01:Quillmarsh Installer 42~1:INFO] A long line that goes on and on so that "
        L"it has to wrap at a word break inside the side paddings of the report list, which it does.";
    const auto screen = boost::make_shared<DiagScreen>(inputs);
    screen->setFixedSize(1000, 700);
    const auto picture = gallery::renderPage(screen);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->writePng("diag_screen.png"));
    EXPECT_EQ(picture->width(), 1000);
    EXPECT_EQ(picture->colorAt(5, 5), 0xFF222222u);
    freeResources();
    Images::freeAll();
    Fonts::freeAll();
}

}  // namespace
}  // namespace qm

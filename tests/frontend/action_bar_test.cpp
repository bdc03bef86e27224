/*
 * Runs a real ActionBar inside a small UI and checks what the user would see: which buttons stand,
 * their captions, the status text and the layout. Rows computed by actionBarRow are applied to the
 * bar as modes change, while showStatus and showFinished bring in the texts of a run. Each change
 * has to be settled before it is checked, since layout is read from the widgets themselves. The
 * second half feeds long closing lines to the bar, resizes the window and takes the shown text
 * apart again to compare it with the names that went in. Some steps also write a picture for
 * viewing; no picture is compared.
 */
#include "frontend/action_bar.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "frontend/action_bar_row.h"
#include "frontend/closing_line.h"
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

// Each test gets its own UI and bar, already laid out once at 1000 by 56, so a test can read sizes
// before it changes anything.
class ActionBarTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::useTestFontSet(); }

    // The spinner's clock is pinned to zero, so that its pictures don't depend on when the test
    // runs. The bar joins the root before settle, or there would be no width to lay it out in.
    ActionBarTest() {
        ui_->root()->setFixedSize(1000, 56);
        ui_->root()->backgroundColor = 0xff222222;
        ui_->root()->addChild(bar_);
        bar_->spinner()->setClock([] { return std::int64_t(0); });
        settle();
    }

    // Goes through actionBarRow instead of a handmade row, so these tests cover the table and the
    // bar's use of it together.
    void apply(InstallerMode mode, std::size_t count) {
        bar_->apply(actionBarRow(mode, count));
        settle();
    }
    // Call this after each change and before reading text, visibility or geometry; the bar's own
    // methods are followed by it throughout.
    void settle() { ui_->processPendingUpdates(); }

    std::wstring text() const { return bar_->statusLabel()->text(); }
    bool shown(const UIComponent& component) const { return component.visibility() == UIComponent::kVisible; }
    bool collapsed(const UIComponent& component) const {
        return component.visibility() == UIComponent::kCollapsed;
    }

    // A picture of the bar in the build folder.
    void writePicture(const char* name) {
        // The assertions here end only this helper, not the calling test: a picture that can't be
        // written marks the test as failed, and its later checks still run.
        const gfx::ISize pixels = ui_->pixelSize();
        const auto surface = gfx::RasterSurface::make(pixels);
        ASSERT_NE(surface, nullptr);
        ui_->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(pixels.width, pixels.height)));
        ASSERT_TRUE(surface->makeImageSnapshot()->writePng(name));
    }

    // Declared before the UI and the bar, so it is built ahead of both and destroyed after them.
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
    // An assertion, not an expectation, because the next two lines index the third and fourth
    // child.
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

    // With nothing chosen both buttons already stand, but the action button waits for a count
    // above zero.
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

    // The Working row carries no text, so the sentence from the choice stays in the label until
    // the first status replaces it.
    apply(InstallerMode::Working, 0);
    EXPECT_TRUE(shown(*bar_));
    EXPECT_TRUE(collapsed(cancel));
    EXPECT_TRUE(collapsed(action));
    EXPECT_EQ(text(), L"2 plugins selected for installation.") << "kept until a task has a status";

    // A product's name in a status is shown as written, on one line.
    bar_->showStatus(L"Installing [c=x|Synth]\n2...");
    settle();
    // The brackets look like style markup and the text holds a line break. The label must show the
    // brackets as plain characters and turn the break into a space, so a name can't restyle the
    // line or add a second one.
    EXPECT_EQ(bar_->statusLabel()->displayText(), L"Installing [c=x|Synth] 2...");
    EXPECT_FALSE(bar_->statusLabel()->isMouseEnabled());

    bar_->showStatus(L"Installing Synth...");
    settle();
    EXPECT_EQ(text(), L"Installing Synth...");
    EXPECT_TRUE(bar_->isBusy());
    EXPECT_TRUE(shown(*bar_->spinner()));
    writePicture("action_bar_working.png");
    // An empty status ends the busy state and collapses the spinner, but doesn't clear the label:
    // the last message stays readable.
    bar_->showStatus(L"");
    settle();
    EXPECT_FALSE(bar_->isBusy());
    EXPECT_TRUE(collapsed(*bar_->spinner()));
    EXPECT_EQ(text(), L"Installing Synth...");

    // The idle row collapses the bar first, which shows that showFinished brings back the bar and
    // its button by itself, with no row applied in between.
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
    // Going from an uninstall choice with three plugins to an install choice with none must
    // replace both the caption and the enabled state, leaving nothing of the earlier row.
    apply(InstallerMode::SelectInstall, 0);
    EXPECT_EQ(action.text(), L"Install");
    EXPECT_FALSE(action.isEnabled());
}

// n names numbered at their start, each `length` characters of words.
std::vector<std::wstring> productNames(std::size_t n, std::size_t length) {
    // The length must be greater than that of "Product" with its number, so that at least one
    // round of words is added and the name holds a space to break at. For number 149 that means
    // more than 10.
    std::vector<std::wstring> names;
    for (std::size_t i = 0; i < n; ++i) {
        std::wstring name = L"Product" + std::to_wstring(i);
        while (name.size() < length)
            name += L" Tape Delay";
        // For number 0 and length 24 the loop grows the name from 8 to 19 to 30 characters, and
        // the cut leaves "Product0 Tape Delay Tape".
        name.resize(std::max(length, name.find(L' ')));
        names.push_back(name);
    }
    return names;
}

// Checks one sentence of a fitted closing line: its first names in order, each whole or cut with an
// ellipsis, then the count of the others.
void expectFirstNamesAndCount(std::wstring part, const ClosingLine::Sentence& sentence) {
    ASSERT_EQ(part.rfind(sentence.lead, 0), 0u) << "the sentence starts with its lead";
    ASSERT_EQ(part.back(), L'.');
    // Takes off the lead and the final period. "Could not install: A, B and 3 more." has a lead of
    // 19 characters, which leaves "A, B and 3 more".
    part = part.substr(sentence.lead.size(), part.size() - sentence.lead.size() - 1);
    std::size_t more = 0;
    // Searches from the end, so an " and " inside a name isn't taken for the one before the count.
    // Without a count, more stays 0 and each name has to be shown.
    if (const std::size_t tail = part.rfind(L" and ");
        tail != std::wstring::npos && part.ends_with(L" more")) {
        // stoul stops at the space after the digits, so "3 more" gives 3; the resize then leaves
        // "A, B".
        more = std::stoul(part.substr(tail + 5));
        part.resize(tail);
    }
    std::vector<std::wstring> shown;
    // Splits at each comma and space, so names passed in must not hold that pair themselves. At
    // the last name comma is npos, and substr clamps the huge count to the end of the text.
    for (std::size_t at = 0;;) {
        const std::size_t comma = part.find(L", ", at);
        shown.push_back(part.substr(at, comma - at));
        if (comma == std::wstring::npos)
            break;
        at = comma + 2;
    }
    // Has to stop the helper on failure, since the loop below indexes the sentence's names by the
    // position of the shown ones.
    ASSERT_LE(shown.size(), sentence.names.size());
    EXPECT_EQ(shown.size() + more, sentence.names.size()) << "every name is shown or counted";
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const std::wstring& name = shown[k];
        const bool cut = name.ends_with(L"\u2026");
        // A cut name ends with a one-character ellipsis; without it the rest must be a prefix of
        // the full name at the same position, which also proves the order.
        EXPECT_EQ(sentence.names[k].rfind(cut ? name.substr(0, name.size() - 1) : name, 0), 0u) << k;
        EXPECT_TRUE(cut || name == sentence.names[k]) << k;
    }
}

// However many names a run leaves, the closing line takes two lines of the width the buttons leave,
// at the widest window and again after the window shrinks to the narrowest; the bar stays as wide
// as its parent and its button inside it.
TEST_F(ActionBarTest, AClosingLineOfManyNamesKeepsToTwoLinesAndItsButtonInTheBar) {
    struct Case {
        const char* what;
        std::vector<ClosingLine::Sentence> sentences;
    };
    const Case cases[] = {
        {"250 failed", {{L"Could not install: ", productNames(250, 24)}}},
        {"left out and failed",
         {{L"Not installed, version 3.7.0 does not include: ", productNames(100, 30)},
          {L"Could not install: ", productNames(150, 12)}}},
        {"one name of 300 characters",
         {{L"Left in the old folders, could not move: ", productNames(1, 300)}}},
        {"names without a space",
         {{L"Could not install: ", {std::wstring(400, L'x'), std::wstring(400, L'y')}}}},
        {"a move's two sentences whose first names hold no space",
         {{L"Left in the old folders, version 1.0.0 does not include: ",
           {std::wstring(25, L'x'), L"Plug 1", L"Plug 2", L"Plug 3"}},
          {L"Left in the old folders, could not move: ",
           {std::wstring(25, L'y'), L"Plug 4", L"Plug 5", L"Plug 6"}}}},
        {"failed and not tried",
         {{L"Could not install: ", productNames(1, 40)},
          {L"Not tried after that failure: ", productNames(249, 24)}}},
    };
    const Label& label = *bar_->statusLabel();
    const auto& action = *bar_->actionButton();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const float width : {1920.0f, 1000.0f}) {
            SCOPED_TRACE(width);
            // The line is handed over only at 1920. At 1000 nothing but the root's size changes,
            // so the bar has to fit the names again on its own.
            ui_->root()->setFixedSize(width, 56);
            // Shown at the widest size, then fitted again when the window shrinks.
            if (width == 1920.0f)
                bar_->showFinished(ClosingLine(c.sentences), L"Ok");
            settle();
            EXPECT_FLOAT_EQ(bar_->size().width, width);
            EXPECT_GE(label.lineCount(), 1);
            const std::wstring shownText = text();
            EXPECT_LE(label.lineCount(), 2) << std::string(shownText.begin(), shownText.end());
            EXPECT_LE(label.textHeight(), bar_->size().height);
            const gfx::Rect button = action.windowRect();
            EXPECT_TRUE(shown(action));
            EXPECT_GT(button.left, label.windowRect().left);
            EXPECT_LE(button.right, width) << "the button stays inside the bar";
            EXPECT_GT(button.width(), 0);
            // Entries are picked for pictures by their place in the table; moving entries changes
            // what these pictures show.
            if (&c == &cases[1])
                writePicture(width == 1000.0f ? "action_bar_many_failed_narrow.png"
                                              : "action_bar_many_failed_wide.png");
            if (&c == &cases[4])
                writePicture(width == 1000.0f ? "action_bar_move_spaceless_narrow.png"
                                              : "action_bar_move_spaceless_wide.png");

            // Sentence by sentence: the first names in order, then how many more.
            std::wstring rest = shownText;
            for (std::size_t i = 0; i < c.sentences.size(); ++i) {
                // Looks for the period together with the next lead, because a period alone may
                // stand inside a lead, as in "version 3.7.0".
                const std::size_t next = i + 1 < c.sentences.size()
                                             ? rest.find(L". " + c.sentences[i + 1].lead)
                                             : std::wstring::npos;
                // Keeps the period with its sentence, and the rest starts after the space. In "A:
                // x. B: y." the match is at 4, so the part is the first 5 characters and the rest
                // starts at 6.
                const std::size_t end = next == std::wstring::npos ? rest.size() : next + 1;
                expectFirstNamesAndCount(rest.substr(0, end), c.sentences[i]);
                rest = end < rest.size() ? rest.substr(end + 1) : L"";
            }
        }
    }

    // A line that fits is shown whole; a running task's status takes one line again.
    ui_->root()->setFixedSize(1000, 56);
    bar_->showFinished(ClosingLine({{L"Could not install: ", {L"Synth", L"Plug 2", L"Plug 10"}}}), L"Ok");
    settle();
    EXPECT_EQ(text(), L"Could not install: Synth, Plug 2, Plug 10.");
    // The label has just been allowed two lines for a closing message. A 300-character name checks
    // that this doesn't carry over to a status.
    bar_->showStatus(L"Installing " + productNames(1, 300).front() + L"...");
    settle();
    EXPECT_EQ(label.lineCount(), 1);
    EXPECT_FLOAT_EQ(bar_->size().width, 1000);
}

// The Configure row must clear the text and collapse the buttons even though the count is still 1,
// so nothing of the choice is left behind the screen.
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

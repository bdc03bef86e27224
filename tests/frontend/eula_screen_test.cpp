/*
 * Opens the licence screen in a test window, finds its widgets by text or by type, and checks
 * their content, styles and window positions. The agreement text comes from the EULA.txt resource,
 * so a test that wants other text, or none, changes that file before it calls open(). The label is
 * found by its place right after the title, not by its text, and so it can still be found when it
 * is empty.
 */
#include "frontend/eula_screen.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>

#include "sdk/src/common/util/utf.h"
#include "tests/frontend/screen_fixture.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/button_bar.h"
#include "ui/widgets/label.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/v_scrollbar.h"

namespace qm {
namespace {

class EulaScreenTest : public test::ScreenFixture {
  protected:
    boost::shared_ptr<EulaScreen> open() {
        auto screen = boost::make_shared<EulaScreen>();
        show(screen);
        return screen;
    }
    // The agreement: the label below the title.
    static boost::shared_ptr<Label> agreement(const boost::shared_ptr<EulaScreen>& screen) {
        // A null result stands for a missing title or for a second child that is no label, so
        // callers assert it first.
        const auto title = findText(screen, L"The boring (but important) bits");
        return title ? boost::dynamic_pointer_cast<Label>(title->parent()->children().at(1)) : nullptr;
    }
    template <class T>
    static boost::shared_ptr<T> findType(const UIComponent::Ptr& root) {
        // Depth first with the root itself included: the first match in child order wins, and null
        // means that nothing in the tree has the type.
        if (auto match = boost::dynamic_pointer_cast<T>(root))
            return match;
        for (const auto& child : root->children()) {
            if (auto found = findType<T>(child))
                return found;
        }
        return nullptr;
    }
};

TEST_F(EulaScreenTest, ShowsTheWholeAgreementUnderItsTitleWithOnlyAccept) {
    const auto screen = open();
    EXPECT_EQ(screen->backgroundColor, 0xff222222u);
    const auto title = find<Label>(screen, L"The boring (but important) bits");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->styles().value<styles::TextSize>(), 33);
    EXPECT_NEAR(title->windowRect().left, 0, 0.5);
    EXPECT_EQ(title->padding().top, 70);
    EXPECT_EQ(title->padding().left, 65);

    const auto text = agreement(screen);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), utf8ToWide(sourceFile("app/resources/EULA.txt")));
    EXPECT_TRUE(text->markupEnabled());
    EXPECT_EQ(text->textAlignment(), Label::kAlignTextStart);
    EXPECT_EQ(text->wrapMode(), Label::kWrapWord);
    EXPECT_EQ(text->padding().top, 20);
    EXPECT_EQ(text->padding().bottom, 70);
    EXPECT_FLOAT_EQ(text->size().width, kWidth) << "fills the page";

    const auto bar = findType<ButtonBar>(screen);
    ASSERT_TRUE(bar);
    int buttons = 0;
    // Only direct children of the bar are counted, and children of other types add nothing, so the
    // bar may hold more than its one button.
    for (const auto& child : bar->children())
        buttons += boost::dynamic_pointer_cast<TextButton>(child) ? 1 : 0;
    EXPECT_EQ(buttons, 1);
    const auto accept = find<TextButton>(screen, L"Accept");
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->styles().value<TextButton::BackgroundColor>(), 0xff4cbf4au);

    int accepted = 0;
    screen->accepted.connect(token, [&](EulaScreen& which) {
        // Addresses are compared: the signal has to pass the opened screen itself.
        EXPECT_EQ(&which, screen.get());
        ++accepted;
    });
    const auto picture = render("eula.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->colorAt(20, 300), 0xff222222u);
    click(*accept);
    EXPECT_EQ(accepted, 1);
}

TEST_F(EulaScreenTest, ALongAgreementWrapsAndScrollsAboveTheBar) {
    std::string eula;
    for (int i = 1; i <= 40; ++i)
        eula += "Clause " + std::to_string(i) + ". " + std::string(30, 'x') +
                " words that go on and on, far beyond the width of one line of the page, so that they"
                " must wrap at a blank, and then go on a little longer still, with more and more words"
                " that nobody reads but everybody accepts at the end of the page.\n";
    resources.write("EULA.txt", eula);
    const auto screen = open();
    const auto text = agreement(screen);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->paragraphs().size(), 41u) << "every line feed starts a paragraph (the last one empty)";
    // Forty-one paragraphs of one line each would give 41 lines, so more than 80 needs about two
    // lines per clause.
    EXPECT_GT(text->lines().size(), 80u) << "each clause wraps";
    const std::wstring& shown = text->displayText();
    for (const LabelLine& line : text->lines()) {
        for (const LabelRun& run : line.runs) {
            EXPECT_GE(run.box.left, text->padding().left - 0.5f);
            EXPECT_LE(run.box.right, text->size().width - text->padding().right + 0.5f);
        }
        // The first line has no character before it, and a line that starts at the end of the
        // text, such as the empty last one, has no character to read.
        if (line.start > 0 && line.start < std::int64_t(shown.size())) {
            const wchar_t before = shown[std::size_t(line.start - 1)];
            EXPECT_TRUE(before == L' ' || before == L'\n' || shown[std::size_t(line.start)] == L' ')
                << "a line breaks at a blank, at " << line.start;
        }
    }

    const auto scroller = findType<Scroller>(screen);
    const auto bar = findType<VScrollbar>(screen);
    const auto buttons = findType<ButtonBar>(screen);
    ASSERT_TRUE(scroller && bar && buttons);
    EXPECT_LT(scroller->minOffset(), 0) << "the page is longer than the view";
    EXPECT_EQ(bar->parent(), scroller);
    // The scrollbar spans the scroller's height at the right window edge; the scroller ends where
    // the button bar begins, and that bar ends at the window's bottom.
    EXPECT_NEAR(bar->windowRect().right, kWidth, 0.5);
    EXPECT_NEAR(bar->windowRect().top, 0, 0.5);
    EXPECT_NEAR(bar->windowRect().bottom, scroller->windowRect().bottom, 0.5);
    EXPECT_NEAR(scroller->windowRect().bottom, buttons->windowRect().top, 0.5);
    EXPECT_NEAR(buttons->windowRect().bottom, kHeight, 0.5);
    EXPECT_EQ(bar->thumb()->visibility(), UIComponent::kVisible);
    render("eula-long.png");
    expectIdle();

    // Offsets run from 0 down to minOffset(), so -100000 lies far past the end and has to be
    // limited to the last page.
    scroller->setScrollOffset(false, -100000);
    settle();
    EXPECT_NEAR(text->windowRect().bottom, scroller->windowRect().bottom, 0.5) << "scrolls to the end";
}

TEST_F(EulaScreenTest, AMissingAgreementLeavesTheLabelEmpty) {
    boost::filesystem::remove(resources.path() / "EULA.txt");
    const auto screen = open();
    const auto text = agreement(screen);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().empty());
    EXPECT_TRUE(find<TextButton>(screen, L"Accept"));
}

}  // namespace
}  // namespace qm

/*
 * Exercises a folder field made of a framed edit box and a button that opens a folder chooser. The
 * fixture installs a chooser of its own that records each request and returns a prepared answer,
 * so no dialog appears. Paths go in through setPath, browse or typing and come out through path(),
 * the edit box text and the changed event. The chooser is asked only once the UI has a window, so
 * tests that browse call showInWindow first.
 */
#include "ui/widgets/folder_browse_box.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_window.h"
#include "tests/ui/widgets/edit_box_fixture.h"
#include "ui/core/key_codes.h"
#include "ui/widgets/edit_box.h"
#include "ui/widgets/folder_chooser.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"

namespace qm {
namespace {

// A folder field 200 wide at the root's top-left, a chooser that answers what the test says and
// records what it was asked.
class FolderBrowseBoxTest : public testing::EditBoxTest {
  protected:
    struct Request {
        std::wstring title;
        std::string startFolder;
    };

    void SetUp() override {
        EditBoxTest::SetUp();
        // The installed chooser is shared by the whole process, so the previous one is kept for
        // TearDown.
        previousChooser = setFolderChooser([this](const std::wstring& title, const std::string& start) {
            requests.push_back({title, start});
            // Read at call time: a test may change the answer between two calls.
            return answer;
        });
        field->anchorTopLeft(0, 0);
        field->setFixedWidth(200);
        ui->root()->addChild(field);
        field->changed.connect(token, [this](FolderBrowseBox&) { ++changes; });
        settle();
    }
    void TearDown() override {
        // The installed function refers to this fixture and must not outlive it.
        setFolderChooser(previousChooser);
        EditBoxTest::TearDown();
    }

    void showInWindow() { ui->setWindow(window); }
    // The scroller moves its content through the left margin: 0 shows the start of the text,
    // negative values a later part.
    float offset() const { return field->editBox()->scroller()->content()->margin().left; }

    boost::shared_ptr<FolderBrowseBox> field = boost::make_shared<FolderBrowseBox>();
    boost::shared_ptr<test::FakeWindow> window = boost::make_shared<test::FakeWindow>();
    boost::shared_ptr<const int> token = boost::make_shared<const int>(0);
    FolderChooser previousChooser;
    std::string answer;
    std::vector<Request> requests;
    int changes = 0;
};

TEST_F(FolderBrowseBoxTest, BuildsAFramedSingleLineFieldAndAFolderButton) {
    const auto& box = field->editBox();
    EXPECT_FALSE(box->multiline());
    EXPECT_EQ(box->disabledKeys(), EditBox::kReturnKey | EditBox::kTabKey);
    // The box is far wider than the 200 wide field; it sits in the scroller's content, which moves
    // it behind the frame.
    EXPECT_EQ(box->fixedSize().width, 10000);
    ASSERT_TRUE(box->scroller());
    EXPECT_EQ(box->parent(), box->scroller()->content());
    EXPECT_EQ(box->scroller()->parent(), field->frame());
    EXPECT_EQ(field->button()->icon(), L"icons/folder.vec");
    EXPECT_EQ(field->children().size(), 2u);
    // The frame's black text colour reaches the text.
    EXPECT_EQ(box->styles().value<styles::TextColor>(), gfx::Color(0xFF000000));
}

TEST_F(FolderBrowseBoxTest, InvalidColoursAndBack) {
    struct Step {
        bool invalid;
        gfx::Color background, border;
    };
    // The last step repeats the first, to show that clearing the flag restores both colours.
    const Step steps[] = {
        {false, 0xFFFFFFFF, 0xFF000000},
        {true, 0xFF9A6767, 0xFF890000},
        {false, 0xFFFFFFFF, 0xFF000000},
    };
    for (const Step& step : steps) {
        field->setInvalid(step.invalid);
        settle();
        EXPECT_EQ(field->frame()->backgroundColor, step.background) << step.invalid;
        EXPECT_EQ(field->frame()->borderColor, step.border) << step.invalid;
    }
}

TEST_F(FolderBrowseBoxTest, ChoosingAFolderFiresChangedOnceForTheTextAndOnceForTheChoice) {
    showInWindow();
    field->setPath("/Library/Audio");
    settle();
    // setPath may have counted as a change; only the choices below are of interest.
    changes = 0;

    answer = "";  // cancelled
    field->browse();
    EXPECT_EQ(field->editBox()->text(), L"/Library/Audio");
    EXPECT_EQ(changes, 0);

    answer = "/Library/Audio";  // the folder already shown
    field->browse();
    // The text stays the same, so only the choice itself is reported.
    EXPECT_EQ(changes, 1);

    answer = "/home/user/Plug-Ins";
    field->browse();
    EXPECT_EQ(field->editBox()->text(), L"/home/user/Plug-Ins");
    // One more for the new text and one for the choice: 1 + 2 = 3.
    EXPECT_EQ(changes, 3);

    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].title, L"Select folder");
    EXPECT_EQ(requests[0].startFolder, "/Library/Audio");
    // The start folder is the path shown before the choice, not the one just picked.
    EXPECT_EQ(requests[2].startFolder, "/Library/Audio");
}

TEST_F(FolderBrowseBoxTest, TheButtonOpensTheChooserOnlyInAWindow) {
    answer = "/opt";
    // Without a window browse() returns without asking the chooser.
    field->browse();
    EXPECT_TRUE(requests.empty());
    showInWindow();
    // The icon's resources are not loaded here; the button gets a size of its own.
    field->button()->setFixedSize(20, 20);
    settle();
    const gfx::Rect button = field->button()->windowRect();
    // The button press and release carry no position, so the pointer has to be moved to the
    // button's centre first.
    ui->dispatchMouseMoveTo((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    ui->dispatchMouseDown(0);
    ui->dispatchMouseUp(0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(field->editBox()->text(), L"/opt");
}

TEST_F(FolderBrowseBoxTest, AFolderThatIsNotUtf8RoundTripsByteForByte) {
    showInWindow();
    // \xE9 before a space and \xFF are not valid UTF-8, while \xC3\xA9 is, so both kinds stand in
    // one path. A hex escape takes in each hex digit that follows; the space, the slash and the t
    // end them here.
    const std::string latin1 = "/tmp/Caf\xE9 \xFF/\xC3\xA9t\xC3\xA9";
    answer = latin1;
    field->browse();
    EXPECT_EQ(field->path().native(), latin1);
    // The chooser starts where the field points, in the same bytes.
    answer = "";
    field->browse();
    settle();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].startFolder, latin1);
    // Typing keeps the escaped bytes and adds UTF-8.
    ui->setFocus(field->editBox());
    // The caret has to be at the end for the typed text to be appended. U+00FC becomes the bytes
    // C3 BC.
    key(keys::End);
    type(L"/\u00FC");
    EXPECT_EQ(field->path().native(), latin1 + "/\xC3\xBC");
}

TEST_F(FolderBrowseBoxTest, ReturnAndTabAreLeftToTheParentsAndTabMovesTheFocus) {
    ui->root()->setTabScope(true);
    // A second box gives Tab somewhere to move the focus.
    auto next = boost::make_shared<EditBox>();
    next->anchorTopLeft(0, 40);
    next->setFixedSize(100, kLineHeight);
    ui->root()->addChild(next);
    settle();
    ui->setFocus(field->editBox());
    // false means the key was not consumed by the field.
    EXPECT_FALSE(key(keys::Enter));
    EXPECT_FALSE(key(keys::Tab));
    EXPECT_NE(ui->focused(), field->editBox());
}

TEST_F(FolderBrowseBoxTest, SetPathShowsTheBeginningOfALongPath) {
    // Without scroll animation one settle brings the content to its final offset.
    field->editBox()->scroller()->animationTime = 0;
    ui->setFocus(field->editBox());
    const std::wstring deep = L"/very/long/path/that/does/not/fit/into/the/field/at/all/Plug-Ins";
    field->editBox()->setText(deep);
    settle();
    EXPECT_LT(offset(), 0) << "typing follows the caret to the end";
    // The caret has just pulled the view to the end, so an offset of 0 afterwards is the work of
    // setPath.
    field->setPath("/Library/Application Support/Quillmarsh/some/deeper/folder/than/fits");
    settle();
    EXPECT_EQ(offset(), 0);
}

}  // namespace
}  // namespace qm

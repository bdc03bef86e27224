#include "ui/widgets/edit_box.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/widgets/edit_box_fixture.h"
#include "ui/core/key_codes.h"
#include "ui/core/key_modifiers.h"
#include "ui/gfx/recording_canvas.h"
#include "ui/widgets/scroller.h"

namespace qm {
namespace {

using testing::EditBoxTest;

constexpr std::uint32_t kShift = KeyModifiers::kShift;
constexpr std::uint32_t kAlt = KeyModifiers::kAlt;
constexpr std::uint32_t kCommand = KeyModifiers::kCommand;

// Counts of the four signals. The field order matters, as the table writes {1, 0, 0, 0} for one
// change, and the defaulted comparison makes an empty {} row demand that nothing fired.
struct Events {
    int changed = 0;
    int submitted = 0;
    int escaped = 0;
    int tabbed = 0;
    bool operator==(const Events&) const = default;
};

// The caller keeps the returned token for as long as it wants to count. The handlers hold events
// by reference, so declare it before the token: locals are destroyed in reverse order, and the
// token then goes first.
boost::shared_ptr<const int> watch(EditBox& box, Events& events) {
    auto token = boost::make_shared<const int>(0);
    box.changed.connect(token, [&](EditBox&) { ++events.changed; });
    box.submitted.connect(token, [&](EditBox&) { ++events.submitted; });
    box.escaped.connect(token, [&](EditBox&) { ++events.escaped; });
    box.tabbed.connect(token, [&](EditBox&) { ++events.tabbed; });
    return token;
}

// --- The key table ---

TEST_F(EditBoxTest, KeyTableEditsMovesAndLeavesDisabledKeysToTheParents) {
    struct Start {
        std::wstring text;
        // An anchor above the caret makes a backward selection: 4, 2 selects the characters 2 and
        // 3 with the moving end on the left.
        std::int32_t anchor, caret;
        bool multiline = true;
        // Bits from EditBox such as kTabKey; 0 disables none.
        std::int32_t disabledKeys = 0;
    };
    struct Press {
        std::int32_t key;
        std::uint32_t modifiers = 0;
    };
    struct Result {
        std::wstring text;
        // The caret is listed apart from the range because it may be either end. Shift and Left
        // from anchor 1, caret 4 gives 3, 1, 3; a plain move leaves all three equal.
        std::int32_t caret, start, end;
        // False when the key came back from the box unhandled, as the rows with disabled keys
        // expect.
        bool handled = true;
    };
    struct Case {
        const char* name;
        Start start;
        Press press;
        Result result;
        Events events;
    };
    // clang-format off
    const Case cases[] = {
        {"backspace deletes before the caret",
         {L"abc", 2, 2}, {keys::Backspace}, {L"ac", 1, 1, 1}, {1, 0, 0, 0}},
        {"backspace at the start still fires",
         {L"abc", 0, 0}, {keys::Backspace}, {L"abc", 0, 0, 0}, {1, 0, 0, 0}},
        {"backspace removes the selection",
         {L"abcdef", 1, 4}, {keys::Backspace}, {L"aef", 1, 1, 1}, {1, 0, 0, 0}},
        {"delete removes after the caret",
         {L"abc", 1, 1}, {keys::Delete}, {L"ac", 1, 1, 1}, {1, 0, 0, 0}},
        {"delete at the end still fires",
         {L"abc", 3, 3}, {keys::Delete}, {L"abc", 3, 3, 3}, {1, 0, 0, 0}},
        {"return inserts a line feed",
         {L"ab", 1, 1}, {keys::Enter}, {L"a\nb", 2, 2, 2}, {1, 0, 0, 0}},
        {"return submits a single line",
         {L"ab", 1, 1, false}, {keys::Enter}, {L"ab", 1, 1, 1}, {0, 1, 0, 0}},
        {"return disabled",
         {L"ab", 1, 1, false, EditBox::kReturnKey}, {keys::Enter}, {L"ab", 1, 1, 1, false}, {}},
        {"tab fires tabbed",
         {L"ab", 1, 1}, {keys::Tab}, {L"ab", 1, 1, 1}, {0, 0, 0, 1}},
        {"tab disabled",
         {L"ab", 1, 1, true, EditBox::kTabKey}, {keys::Tab}, {L"ab", 1, 1, 1, false}, {}},
        {"escape fires escaped",
         {L"ab", 1, 1}, {keys::Escape}, {L"ab", 1, 1, 1}, {0, 0, 1, 0}},
        {"escape disabled",
         {L"ab", 1, 1, true, EditBox::kEscapeKey}, {keys::Escape}, {L"ab", 1, 1, 1, false}, {}},
        {"left moves one back",
         {L"abc", 2, 2}, {keys::Left}, {L"abc", 1, 1, 1}, {}},
        {"left with a selection only collapses",
         {L"abcdef", 1, 4}, {keys::Left}, {L"abcdef", 1, 1, 1}, {}},
        {"right with a selection only collapses",
         {L"abcdef", 4, 1}, {keys::Right}, {L"abcdef", 4, 4, 4}, {}},
        {"shift left shrinks from the caret end",
         {L"abcdef", 1, 4}, {keys::Left, kShift}, {L"abcdef", 3, 1, 3}, {}},
        {"shift right onto the anchor empties the range",
         {L"abcdef", 3, 2}, {keys::Right, kShift}, {L"abcdef", 3, 3, 3}, {}},
        {"shift option right past the anchor flips the range",
         {L"abcdef", 4, 2}, {keys::Right, kShift | kAlt}, {L"abcdef", 6, 4, 6}, {}},
        {"shift right extends an empty selection",
         {L"abcdef", 2, 2}, {keys::Right, kShift}, {L"abcdef", 3, 2, 3}, {}},
        {"option right goes to the end of the next word",
         {L"one, two", 3, 3}, {keys::Right, kAlt}, {L"one, two", 8, 8, 8}, {}},
        {"option left goes to the start of the word",
         {L"one two", 6, 6}, {keys::Left, kAlt}, {L"one two", 4, 4, 4}, {}},
        {"left and right disabled",
         {L"abc", 1, 1, true, EditBox::kLeftRightKeys}, {keys::Right}, {L"abc", 1, 1, 1, false}, {}},
        {"up and down disabled",
         {L"a\nb", 3, 3, true, EditBox::kUpDownKeys}, {keys::Up}, {L"a\nb", 3, 3, 3, false}, {}},
        {"up goes to the line above",
         {L"abc\nde", 4, 4}, {keys::Up}, {L"abc\nde", 0, 0, 0}, {}},
        {"down goes to the line below",
         {L"abc\nde", 0, 0}, {keys::Down}, {L"abc\nde", 4, 4, 4}, {}},
        {"shift down selects a line",
         {L"abc\nde", 0, 0}, {keys::Down, kShift}, {L"abc\nde", 4, 0, 4}, {}},
        {"home goes to the line start",
         {L"abc\ndef", 6, 6}, {keys::Home}, {L"abc\ndef", 4, 4, 4}, {}},
        {"end stops before the line feed",
         {L"abc\ndef", 1, 1}, {keys::End}, {L"abc\ndef", 3, 3, 3}, {}},
        {"shift end selects to the end",
         {L"abc", 1, 1}, {keys::End, kShift}, {L"abc", 3, 1, 3}, {}},
        {"an unknown key is consumed",
         {L"abc", 1, 1}, {keys::F1}, {L"abc", 1, 1, 1}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = addBox(c.start.text);
        box->setMultiline(c.start.multiline);
        box->setDisabledKeys(c.start.disabledKeys);
        // addBox makes the box one line high; 60 gives the rows with line feeds room for four
        // lines of 15.
        box->setFixedSize(200, 60);
        ui->setFocus(box);
        settle();
        select(*box, c.start.anchor, c.start.caret);
        Events events;
        // Connected after the text and selection are in place, so the counters hold just what the
        // key press causes.
        const auto token = watch(*box, events);
        // The press is made here, and the checks below read the state it left. An unmoved caret
        // does not mean an unhandled key: F1 changes nothing and is still consumed.
        EXPECT_EQ(key(c.press.key, c.press.modifiers), c.result.handled);
        EXPECT_EQ(box->text(), c.result.text);
        EXPECT_EQ(box->caret(), c.result.caret);
        EXPECT_EQ(box->selectionStart(), c.result.start);
        EXPECT_EQ(box->selectionEnd(), c.result.end);
        EXPECT_EQ(events, c.events);
        // All rows share one UI, so without this the boxes would pile up at the same place in the
        // root.
        box->removeFromParent();
    }
}

// By default Left at position 0 is consumed although the caret cannot move. With consuming off it
// goes to the parents, while a Right that does move the caret is still kept.
TEST_F(EditBoxTest, ArrowsThatMoveNothingAreLeftToTheParentsOnlyWhenAsked) {
    auto box = addBox(L"abc");
    ui->setFocus(box);
    box->moveCaret(0, false);
    EXPECT_TRUE(key(keys::Left));
    box->setConsumeArrowKeys(false);
    EXPECT_FALSE(key(keys::Left));
    EXPECT_TRUE(key(keys::Right));
    EXPECT_EQ(box->caret(), 1);
}

TEST_F(EditBoxTest, ShiftArrowsFlipTheRangeAroundTheAnchor) {
    auto box = addBox(L"abcdef");
    ui->setFocus(box);
    // Anchor 3, caret 1. The steps walk the caret to 5 and back while 3 stays put, so the range is
    // always the smaller to the larger of 3 and the caret.
    select(*box, 3, 1);
    struct Step {
        std::int32_t key;
        std::int32_t caret, start, end;
    };
    // At caret 3 the range is empty, yet the next step still extends from 3: passing through an
    // empty range must not lose the anchor.
    const Step steps[] = {
        {keys::Right, 2, 2, 3}, {keys::Right, 3, 3, 3}, {keys::Right, 4, 3, 4}, {keys::Right, 5, 3, 5},
        {keys::Left, 4, 3, 4},  {keys::Left, 3, 3, 3},  {keys::Left, 2, 2, 3},  {keys::Left, 1, 1, 3},
    };
    for (const Step& step : steps) {
        key(step.key, kShift);
        EXPECT_EQ(box->caret(), step.caret);
        EXPECT_EQ(box->selectionStart(), step.start);
        EXPECT_EQ(box->selectionEnd(), step.end);
    }
}

TEST_F(EditBoxTest, HomeAndEndFollowWrappedLines) {
    auto box = addBox();
    // 30 wide holds six characters of 5, so each four-letter word gets its own line, starting at
    // 0, 5 and 10.
    box->setFixedSize(30, 60);
    box->setWrapMode(Label::kWrapWord);
    box->setText(L"aaaa bbbb cccc");
    ui->setFocus(box);
    settle();
    // The positions below hold only for this wrapping, so the test stops here if it differs.
    ASSERT_EQ(box->label()->lineCount(), 3);
    box->moveCaret(1, false);
    key(keys::End);
    EXPECT_EQ(box->caret(), 4);  // before the space the line wraps at
    box->moveCaret(7, false);
    key(keys::End);
    EXPECT_EQ(box->caret(), 9);
    key(keys::Home);
    // Starting from 9, where End left the caret, Home still goes to the start of the second line,
    // not of the third.
    EXPECT_EQ(box->caret(), 5);
    box->moveCaret(11, false);
    key(keys::End);
    EXPECT_EQ(box->caret(), 14);  // the last line has no wrap to stop before
}

// Focus is given before disabling, so having been focused earlier must not let keys or text
// through. Focusability and the layer paint follow the enabled state in both directions; mouse
// input is checked while disabled.
TEST_F(EditBoxTest, NothingEditsWhileDisabled) {
    auto box = addBox(L"abc");
    ui->setFocus(box);
    box->setEnabled(false);
    settle();
    EXPECT_FALSE(box->isFocusable());
    EXPECT_FALSE(box->isMouseEnabled());
    EXPECT_TRUE(box->hasLayerPaint());
    key(keys::Backspace);
    type(L"x");
    EXPECT_EQ(box->text(), L"abc");
    box->setEnabled(true);
    settle();
    EXPECT_TRUE(box->isFocusable());
    EXPECT_FALSE(box->hasLayerPaint());
}

// --- Editing ---

TEST_F(EditBoxTest, MaxLengthRejectsAWholeInsertionThatDoesNotFit) {
    struct Case {
        const char* name;
        std::int32_t anchor, caret;
        std::wstring inserted;
        std::wstring expected;
        // A rejected insertion must stay silent as well as leave the text alone.
        int changed;
    };
    // The box holds "abcd" and allows 5 characters.
    const Case cases[] = {
        {"one more fits", 4, 4, L"e", L"abcde", 1},
        {"two more do not, not even one of them", 4, 4, L"ef", L"abcd", 0},
        {"a replacement that fits", 1, 3, L"xyz", L"axyzd", 1},
        {"a replacement that does not", 1, 2, L"xyz", L"abcd", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = addBox(L"abcd");
        box->setMaxLength(5);
        ui->setFocus(box);
        select(*box, c.anchor, c.caret);
        Events events;
        const auto token = watch(*box, events);
        // Pasted rather than typed, because type() sends one character at a time and the "e" of
        // "ef" would then fit on its own.
        clipboard->setText(c.inserted);
        key('V', kCommand);
        EXPECT_EQ(box->text(), c.expected);
        EXPECT_EQ(events.changed, c.changed);
        box->removeFromParent();
    }
}

TEST_F(EditBoxTest, TypingAtMaxLengthDoesNothingButReplacesASelection) {
    auto box = addBox(L"abc");
    box->setMaxLength(3);
    ui->setFocus(box);
    Events events;
    const auto token = watch(*box, events);
    // With nothing selected the result would be 4 characters, over the limit of 3. Replacing one
    // selected character below keeps the length at 3 and is allowed.
    box->moveCaret(3, false);
    type(L"d");
    EXPECT_EQ(box->text(), L"abc");
    EXPECT_EQ(events.changed, 0);
    select(*box, 1, 2);
    type(L"X");
    EXPECT_EQ(box->text(), L"aXc");
    EXPECT_EQ(box->caret(), 2);
    EXPECT_EQ(events.changed, 1);
}

TEST_F(EditBoxTest, PasteDropsCarriageReturnsAndTabsAndKeepsLineFeedsAlsoOnOneLine) {
    for (const bool multiline : {true, false}) {
        SCOPED_TRACE(multiline);
        // The brackets show where the insertion starts and ends. Five characters remain of the
        // pasted text, so the caret goes from 1 to 6.
        auto box = addBox(L"<>");
        box->setMultiline(multiline);
        ui->setFocus(box);
        box->moveCaret(1, false);
        clipboard->setText(L"a\tb\r\nc\n");
        EXPECT_TRUE(key('V', kCommand));
        EXPECT_EQ(box->text(), L"<ab\nc\n>");
        EXPECT_EQ(box->caret(), 6);
        box->removeFromParent();
    }
}

TEST_F(EditBoxTest, ShortcutsNeedTheirExactModifiers) {
    auto box = addBox(L"abc");
    ui->setFocus(box);
    box->moveCaret(3, false);
    clipboard->setText(L"x");
    key('V', kCommand | kShift);
    EXPECT_EQ(box->text(), L"abc");
    key('V', kCommand | KeyModifiers::kControl);
    EXPECT_EQ(box->text(), L"abc");
    // The plain shortcut working from the same state shows that the two presses above failed
    // because of their extra modifier, not for want of text or focus.
    key('V', kCommand);
    EXPECT_EQ(box->text(), L"abcx");
}

TEST_F(EditBoxTest, CopyCutAndSelectAll) {
    auto box = addBox(L"hello world");
    ui->setFocus(box);
    // A known text, so that a copy or cut of an empty selection would show up as a change to the
    // clipboard.
    clipboard->setText(L"before");
    // Nothing selected: copy and cut leave the clipboard alone.
    key('C', kCommand);
    key('X', kCommand);
    EXPECT_EQ(clipboard->text(), L"before");
    EXPECT_EQ(box->text(), L"hello world");

    select(*box, 0, 5);
    key('C', kCommand);
    EXPECT_EQ(clipboard->text(), L"hello");
    EXPECT_EQ(box->text(), L"hello world");

    select(*box, 5, 11);
    key('X', kCommand);
    EXPECT_EQ(clipboard->text(), L" world");
    EXPECT_EQ(box->text(), L"hello");
    EXPECT_EQ(box->caret(), 5);

    // Five characters are left after the cut. Selecting all puts the caret at the end of the
    // range, not at its start.
    key('A', kCommand);
    EXPECT_EQ(box->selectionStart(), 0);
    EXPECT_EQ(box->selectionEnd(), 5);
    EXPECT_EQ(box->caret(), 5);
}

// A clipboard that refuses every text.
struct RefusingClipboard final : ClipboardBackend {
    std::wstring text() override { return {}; }
    // The false result is what tells the box that nothing was stored, so a cut must not delete the
    // selection.
    bool setText(const std::wstring&) override { return false; }
};

TEST_F(EditBoxTest, CutKeepsTheTextWhenTheClipboardRefusedIt) {
    // Replaces the fixture's in-memory clipboard. TearDown puts the earlier backend back, so the
    // refusal does not outlast this test.
    setClipboardBackend(std::make_shared<RefusingClipboard>());
    auto box = addBox(L"keep me");
    ui->setFocus(box);
    select(*box, 0, 4);
    Events events;
    const auto token = watch(*box, events);
    key('X', kCommand);
    EXPECT_EQ(box->text(), L"keep me");
    EXPECT_EQ(events.changed, 0);
}

TEST_F(EditBoxTest, ControlCharactersAreIgnoredAndOthersTyped) {
    auto box = addBox();
    ui->setFocus(box);
    // Samples, with both ends, of the control ranges 0 to 31 and 127 to 159. Tab, line feed and
    // return are among them: as text they insert nothing, and the box acts on them as keys
    // instead.
    const std::int32_t ignored[] = {0, 8, 9, 10, 13, 27, 31, 127, 128, 150, 159};
    for (const std::int32_t c : ignored) {
        EXPECT_TRUE(ui->dispatchText(c)) << c;  // consumed all the same
    }
    EXPECT_EQ(box->text(), L"");
    // U+00A0 is 160, the first value past the ignored range. Where wchar_t has 16 bits, the last
    // character arrives as two surrogate halves in separate dispatches and must still end up
    // whole.
    type(L"a \u00A0\u00E9\U0001F3B9");
    EXPECT_EQ(box->text(), L"a \u00A0\u00E9\U0001F3B9");
}

TEST_F(EditBoxTest, AMegabytePasteCostsOneParseAndOneLayout) {
    auto box = addBox(L"ab");
    ui->setFocus(box);
    box->moveCaret(1, false);
    std::wstring big(1 << 20, L'x');
    for (std::size_t i = 0; i < big.size(); i += 100) {
        big[i] = L'\r';  // dropped on the way in
    }
    clipboard->setText(big);
    int layouts = 0;
    int changes = 0;
    const auto token = boost::make_shared<const int>(0);
    // Counted from here, after addBox has settled the first layout. Inserting character by
    // character would show up as far more than one change.
    box->label()->laidOut.connect(token, [&](Label&) { ++layouts; });
    box->changed.connect(token, [&](EditBox&) { ++changes; });
    key('V', kCommand);
    // The loop marks index 0 and every hundredth after it, so the number dropped is size / 100
    // rounded up: 10486 of 1048576, leaving 1038090.
    const std::size_t kept = big.size() - big.size() / 100 - (big.size() % 100 != 0 ? 1 : 0);
    EXPECT_EQ(box->text().size(), 2 + kept);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box->caret(), std::int32_t(1 + kept));
}

// --- Focus, mouse and the caret ---

TEST_F(EditBoxTest, SelectOnFocusStopsBeforeTheLastStopCharacter) {
    struct Case {
        std::wstring text;
        std::int32_t stop;
        std::int32_t end;
    };
    // In the first name the last '.' is at index 9, so "setup.tar" is selected. A text without the
    // stop character, or a stop of 0, selects to the end.
    const Case cases[] = {
        {L"setup.tar.gz", '.', 9},
        {L"readme", '.', 6},
        {L"setup.exe", 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        auto other = addBox();
        // With Tab disabled here, this box leaves the key to the UI, which then moves the focus
        // on. Otherwise it would consume Tab and fire tabbed.
        other->setDisabledKeys(EditBox::kTabKey);
        auto box = addBox(c.text);
        box->setSelectOnFocus(true);
        box->setSelectionStopCharacter(c.stop);
        ui->setFocus(other);
        // Gives both boxes a tick, so the target has been seen unfocused before the focus reaches
        // it.
        frame();
        key(keys::Tab);
        ASSERT_EQ(ui->focused(), box);
        EXPECT_EQ(box->selectionStart(), 0);
        EXPECT_EQ(box->selectionEnd(), c.end);
        EXPECT_EQ(box->caret(), c.end);
        ui->setFocus(nullptr);
        box->removeFromParent();
        other->removeFromParent();
    }
}

TEST_F(EditBoxTest, AClickIntoAnUnfocusedBoxSelectsEverythingUnlessItDragged) {
    auto box = addBox(L"0123456789");
    box->setSelectOnFocus(true);
    box->setSelectionStopCharacter('.');
    frame();  // the first tick finds the box unfocused
    ASSERT_FALSE(box->isFocused());

    // x = 10 + 3 * 5 + 2 = 27, and y 15 lies inside the box, which spans 10 to 25.
    ui->dispatchMouseMoveTo(atCharacter(3), 15);
    ui->dispatchMouseDown(0);
    // The press already places the caret; selecting everything waits for the release, when it is
    // known whether the mouse dragged.
    EXPECT_EQ(box->caret(), 3);
    ui->dispatchMouseUp(0);
    EXPECT_EQ(box->selectionStart(), 0);
    EXPECT_EQ(box->selectionEnd(), 10);

    // Focused now: a click only places the caret.
    ui->dispatchMouseDown(0);
    ui->dispatchMouseUp(0);
    EXPECT_EQ(box->selectionStart(), 3);
    EXPECT_EQ(box->selectionEnd(), 3);

    // Unfocused again, but dragged: the dragged range stays.
    ui->setFocus(nullptr);
    // The box must tick while unfocused, or the next press would be treated as a click into a box
    // that still has the focus.
    frame();
    ui->dispatchMouseMoveTo(atCharacter(2), 15);
    ui->dispatchMouseDown(0);
    ui->dispatchMouseMoveTo(atCharacter(6), 15);
    ui->dispatchMouseUp(0);
    EXPECT_EQ(box->selectionStart(), 2);
    EXPECT_EQ(box->selectionEnd(), 6);
    EXPECT_EQ(box->caret(), 6);

    // Shift extends from the anchor.
    ui->dispatchModifiers(KeyModifiers(kShift));
    ui->dispatchMouseMoveTo(atCharacter(8), 15);
    ui->dispatchMouseDown(0);
    ui->dispatchMouseUp(0);
    EXPECT_EQ(box->selectionStart(), 2);
    EXPECT_EQ(box->selectionEnd(), 8);
}

TEST_F(EditBoxTest, ADoubleClickSelectsEverything) {
    auto box = addBox(L"two words");
    // The pointer is over the first word, so a range of all 9 characters shows that the whole text
    // is selected, not just that word.
    ui->dispatchMouseMoveTo(20, 15);
    ui->dispatchMouseDown(0);
    ui->dispatchMouseUp(0);
    EXPECT_TRUE(ui->dispatchDoubleClick(0));
    EXPECT_EQ(box->selectionStart(), 0);
    EXPECT_EQ(box->selectionEnd(), 9);
}

TEST_F(EditBoxTest, ABoxThatLostTheFocusCollapsesToTheEndAtItsNextTick) {
    auto box = addBox(L"abcdef");
    ui->setFocus(box);
    select(*box, 1, 3);
    // A tick while focused leaves the selection alone, which makes the collapse below the effect
    // of losing focus.
    frame();
    EXPECT_EQ(box->selectionStart(), 1);
    ui->setFocus(nullptr);
    EXPECT_FALSE(box->isFocused());
    // Losing the focus does not touch the range by itself; the next tick notices and moves both
    // ends to 6.
    EXPECT_EQ(box->selectionStart(), 1);
    frame();
    EXPECT_EQ(box->selectionStart(), 6);
    EXPECT_EQ(box->selectionEnd(), 6);
    EXPECT_EQ(box->caret(), 6);
    // Idle: no further ticks.
    EXPECT_FALSE(box->tickPending());
}

TEST_F(EditBoxTest, CaretBlinksWhileFocusedAndHidesInAnInactiveWindow) {
    auto box = addBox(L"abc");
    // The caret shows only when the window has key focus and the box is focused, so both are set
    // up first.
    ui->gainKeyFocus();
    ui->setFocus(box);
    frame();
    EXPECT_TRUE(box->caretVisible());
    struct Step {
        std::int64_t ms;
        bool visible;
    };
    // The caret is on for 500 ms and off for 500 ms. The steps reach 499, 500, 999, 1000, 1600 and
    // 2000 ms in total, testing both sides of the first two switches and then longer jumps.
    const Step steps[] = {{499, true}, {1, false}, {499, false}, {1, true}, {600, false}, {400, true}};
    for (const Step& step : steps) {
        advance(step.ms);
        frame();
        EXPECT_EQ(box->caretVisible(), step.visible) << step.ms;
        EXPECT_TRUE(box->tickPending());
    }
    // An edit resets the blink.
    advance(700);
    type(L"x");
    EXPECT_TRUE(box->caretVisible());

    ui->loseKeyFocus();
    // Hidden at once, without waiting for a tick. The frame after it lets the pending tick run out
    // and checks that no new one is asked for.
    EXPECT_FALSE(box->caretVisible());
    frame();
    EXPECT_FALSE(box->tickPending()) << "no ticks while the window is inactive";
    advance(1300);
    ui->gainKeyFocus();
    EXPECT_TRUE(box->caretVisible()) << "shown at once when the window returns";
    EXPECT_TRUE(box->tickPending());
}

TEST_F(EditBoxTest, MinimumSizeFromMWidthsAndLines) {
    struct Case {
        bool vertical;
        std::int32_t columns, lines;
        bool grow;
        std::wstring text;
        float width, height;
    };
    const Case cases[] = {
        {false, 1, 1, false, L"", kAdvance, kLineHeight},
        {false, 10, 3, false, L"", 10 * kAdvance, 3 * kLineHeight},
        {false, 2, 1, false, L"one\ntwo\nthree", 2 * kAdvance, 3 * kLineHeight},
        {false, 2, 1, true, L"a long text", 11 * kAdvance, kLineHeight},
        {true, 10, 2, false, L"", 2 * kLineHeight, 10 * kAdvance},
        {true, 2, 1, true, L"a long text", kLineHeight, 11 * kAdvance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + (c.vertical ? " vertical" : ""));
        // Made by hand because addBox fixes the size at 200 x 15. The character and line sizes
        // still come from the styles set on the root.
        auto box = boost::make_shared<EditBox>();
        box->anchorTopLeft(0, 0);
        box->setVertical(c.vertical);
        box->setMinColumns(c.columns);
        box->setMinLines(c.lines);
        box->setGrowWithText(c.grow);
        box->setText(c.text);
        ui->root()->addChild(box);
        settle();
        EXPECT_EQ(box->minSize().width, c.width);
        EXPECT_EQ(box->minSize().height, c.height);
        box->removeFromParent();
    }
}

// --- Drawing ---

std::vector<gfx::DrawCall> ownDrawing(EditBox& box) {
    gfx::RecordingCanvas canvas;
    // Draws the box directly, so the list holds its selection and caret but not the label's text;
    // the exact call counts below depend on that.
    box.draw(canvas);
    return canvas.drawCalls();
}

TEST_F(EditBoxTest, DrawsTheSelectionAndTheCaretPerLine) {
    auto box = addBox(L"abc\ndef");
    box->setFixedSize(200, 40);
    // Top 2 and left 4, which is where the first line of text begins and what the expected
    // rectangles are offset by.
    box->setPadding(2, 0, 0, 4);
    ui->gainKeyFocus();
    ui->setFocus(box);
    select(*box, 1, 5);
    frame();
    const auto calls = ownDrawing(*box);
    ASSERT_EQ(calls.size(), 3u);
    // Line 0 from character 1 through its line feed's cell, line 1 up to the caret at 5.
    EXPECT_EQ(calls[0].op, gfx::DrawCall::Op::DrawRect);
    // From x 9 to 24: two letters and one more cell of 5 for the line feed.
    EXPECT_EQ(calls[0].rect, gfx::Rect::makeLTRB(4 + kAdvance, 2, 4 + 4 * kAdvance, 2 + kLineHeight));
    EXPECT_EQ(calls[0].paint->color(), themeColors().selection_background);
    EXPECT_EQ(calls[1].rect, gfx::Rect::makeLTRB(4, 2 + kLineHeight, 4 + kAdvance, 2 + 2 * kLineHeight));
    EXPECT_EQ(calls[2].op, gfx::DrawCall::Op::DrawLine);
    // The half pixel centres the line, 1 wide and not anti-aliased, on the pixel column at x 9.
    EXPECT_EQ(calls[2].a, (gfx::Point{4 + kAdvance + 0.5f, 2 + kLineHeight}));
    EXPECT_EQ(calls[2].b, (gfx::Point{4 + kAdvance + 0.5f, 2 + 2 * kLineHeight}));
    EXPECT_EQ(calls[2].paint->color(), gfx::Color(0xFF102030));
    EXPECT_EQ(calls[2].paint->strokeWidth(), 1);
    EXPECT_FALSE(calls[2].paint->isAntiAlias());

    // The blink's hidden half draws no caret.
    advance(500);
    // 500 ms is the first moment of the hidden half; the two selection rectangles remain.
    frame();
    EXPECT_EQ(ownDrawing(*box).size(), 2u);
}

TEST_F(EditBoxTest, ASelectionColourOfZeroUsesTheTextColourAtAlpha48) {
    auto box = addBox(L"abc");
    // 0 does not mean an invisible selection: the fixture's text colour 0xFF102030 is used with
    // its alpha replaced by 0x30, which is 48.
    box->setStyle<styles::SelectionBackgroundColor>(0);
    select(*box, 0, 2);
    settle();
    const auto calls = ownDrawing(*box);
    // The box was not given focus, so the test does not count on a caret call and looks only at
    // the first call, the selection.
    ASSERT_GE(calls.size(), 1u);
    EXPECT_EQ(calls[0].paint->color(), gfx::Color(0x30102030));
}

TEST_F(EditBoxTest, AVerticalBoxDrawsAlongItsHeightFromTheBottom) {
    auto box = addBox(L"abcd");
    box->setVertical(true);
    box->setFixedSize(kLineHeight, 100);
    ui->gainKeyFocus();
    ui->setFocus(box);
    select(*box, 1, 3);
    frame();
    const auto calls = ownDrawing(*box);
    ASSERT_EQ(calls.size(), 2u);
    // Text runs upwards, so position i lies at y = 100 - 5 * i. The range 1 to 3 spans y 95 up to
    // 85, across the full width of 15.
    EXPECT_EQ(calls[0].rect, gfx::Rect::makeLTRB(0, 100 - 3 * kAdvance, kLineHeight, 100 - kAdvance));
    // The caret is a horizontal line at position 3, and its half pixel goes upwards, in the
    // direction of the text: 84.5.
    EXPECT_EQ(calls[1].a, (gfx::Point{0, 100 - 3 * kAdvance - 0.5f}));
    EXPECT_EQ(calls[1].b, (gfx::Point{kLineHeight, 100 - 3 * kAdvance - 0.5f}));

    // A click maps back through the turn: 2 characters up from the bottom.
    ui->dispatchMouseMoveTo(15, 10 + 100 - 2 * kAdvance - 1);
    ui->dispatchMouseDown(0);
    ui->dispatchMouseUp(0);
    EXPECT_EQ(box->caret(), 2);
}

// --- In a scroller ---

TEST_F(EditBoxTest, TheScrollerKeepsTheCaretInViewAfterLayout) {
    auto scroller = boost::make_shared<Scroller>(Orientation::Horizontal);
    // With no animation time the scroller reaches its target at once, so the offset can be read
    // right after the update pass.
    scroller->animationTime = 0;
    scroller->anchorTopLeft(0, 0);
    scroller->setFixedSize(100, kLineHeight);
    auto box = boost::make_shared<EditBox>();
    box->setFixedWidth(1000);
    box->setMultiline(false);
    scroller->content()->addChild(box);
    // This link is what lets the box move the scroller when its caret moves or its layout changes;
    // it is cut again at the end of the test.
    box->setScroller(scroller);
    ui->root()->addChild(scroller);
    ui->setFocus(box);
    settle();
    // Scrolling shows up as the content's left margin, so it turns negative as the view moves to
    // the right.
    const auto offset = [&] { return scroller->content()->margin().left; };
    EXPECT_EQ(offset(), 0);

    // The caret at 500 ends 10 past it at the viewport's right edge.
    box->setText(std::wstring(100, L'x'));
    settle();
    EXPECT_EQ(offset(), -410);
    key(keys::Home);
    EXPECT_EQ(offset(), 0);
    for (int i = 0; i < 30; ++i) {
        key(keys::Right);
    }
    EXPECT_EQ(offset(), -60);  // caret at 150, its rect ending at 160

    // After a resize the caret is brought into the narrower view.
    scroller->setFixedSize(50, kLineHeight);
    settle();
    EXPECT_EQ(offset(), -110);

    // Let go of the scroller: it no longer moves.
    box->setScroller({});
    // End moves the caret to 500 again, which would call for an offset of -460 if the box still
    // drove the scroller.
    key(keys::End);
    EXPECT_EQ(offset(), -110);
}

}  // namespace
}  // namespace qm

/*
 * Drives a label through its public calls and compares the result with tables of exact
 * expectations, from mark-up parsing through line layout to geometry queries. A typical test
 * builds a label in the fixed-advance face, sets its options, settles it and only then reads it,
 * because a new text reaches the visible text and the lines when pending changes are processed.
 * Small helpers turn paragraphs and lines into plain strings, cutting them out of the visible text
 * that spans and runs index. Where settling would resize the label, the test rebuilds the
 * paragraphs directly instead.
 */
#include "ui/widgets/label.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/widgets/label_fixture.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/recording_canvas.h"

namespace qm {
namespace {

using testing::FixedFontLabelTest;

// One paragraph as "{fmt'text'}" per span: fmt is empty, "b", "u", or "c=" and the link name.
std::wstring describe(const Label& label, const LabelLine& paragraph) {
    // Span offsets count in displayText(), not in text(): in "ab[b|c]d" the bold span starts at 2,
    // where "abcd" holds 'c'. Cutting from the source text would show mark-up characters.
    std::wstring out;
    for (const LabelSpan& span : paragraph.spans) {
        out += L"{";
        // The marks are written in a fixed order, bold, underline, link, so a table entry must use
        // that order too.
        if (span.bold) {
            out += L"b";
        }
        if (span.underline) {
            out += L"u";
        }
        if (!span.link.empty()) {
            out += L"c=" + span.link;
        }
        // An empty span gives two adjacent quotes, as in {u''}. One at the very end of the text
        // still works, since substr accepts a start equal to the size.
        out += L"'" + label.displayText().substr(std::size_t(span.start), std::size_t(span.length)) + L"'}";
    }
    return out;
}

// A paragraph without spans becomes an empty string rather than being dropped, so "ab\n" gives two
// entries, the second empty. The tables rely on this to count paragraphs.
std::vector<std::wstring> describeAll(const Label& label) {
    std::vector<std::wstring> out;
    for (const LabelLine& paragraph : label.paragraphs()) {
        out.push_back(describe(label, paragraph));
    }
    return out;
}

using MarkupTest = FixedFontLabelTest;

// A bracket becomes a span once it has a '|' and a closing ']' within its paragraph; otherwise it
// stays as text. An unknown or empty format still forms a span, but an unstyled one: "a[x|y]b"
// shows "ayb" in three pieces.
TEST_F(MarkupTest, ParsesSpansFormatsAndParagraphs) {
    struct Case {
        std::wstring text;
        bool markup;
        std::wstring display;
        // One describe() string per paragraph. A paragraph's line feed belongs to its last span,
        // so it appears inside the quotes.
        std::vector<std::wstring> paragraphs;
    };
    // The format is whatever lies between the first open '[' and the next '|'. In "[[b|x] [u|y]"
    // that is "[b", which is no known format, so 'x' comes out plain and only 'y' is styled. In "a
    // [| b [|c]" the format is empty and the second '[' is already inside the span's text.
    const Case cases[] = {
        {L"Select [c=selectAll|all] / [c=selectNone|none]",
         true,
         L"Select all / none",
         {L"{'Select '}{c=selectAll'all'}{' / '}{c=selectNone'none'}"}},
        {L"a[x|y]b", true, L"ayb", {L"{'a'}{'y'}{'b'}"}},
        {L"[abc]", true, L"[abc]", {L"{'[abc]'}"}},
        {L"[b|abc", true, L"[b|abc", {L"{'[b|abc'}"}},
        {L"x[b|]y", true, L"xy", {L"{'x'}{b''}{'y'}"}},
        {L"one\n[b|two]", true, L"one\ntwo", {L"{'one\n'}", L"{b'two'}"}},
        {L"ab[b|c]d", true, L"abcd", {L"{'ab'}{b'c'}{'d'}"}},
        {L"[u|]", true, L"", {L"{u''}"}},
        {L"[U|x]", true, L"x", {L"{'x'}"}},
        {L"[bold|x]", true, L"x", {L"{'x'}"}},
        {L"[c=|x]", true, L"x", {L"{'x'}"}},
        {L"[|x]", true, L"x", {L"{'x'}"}},
        {L"[c=a|x]", true, L"x", {L"{c=a'x'}"}},
        // A '[' is closed only inside its own paragraph; plain text stays one span.
        {L"a[b\n|x]", true, L"a[b\n|x]", {L"{'a[b\n'}", L"{'|x]'}"}},
        {L"[b|x\ny]", true, L"[b|x\ny]", {L"{'[b|x\n'}", L"{'y]'}"}},
        {L"[[b|x] [u|y]", true, L"x y", {L"{'x'}{' '}{u'y'}"}},
        {L"a [| b [|c]", true, L"a  b [|c", {L"{'a '}{' b [|c'}"}},
        // An escape makes the next mark-up character, or itself, plain text.
        {L"a\u2060[b|x]", true, L"a[b|x]", {L"{'a[b|x]'}"}},
        {L"[b|x\u2060]y]z", true, L"x]yz", {L"{b'x]y'}{'z'}"}},
        {L"[c=a\u2060|b|x]", true, L"x", {L"{c=a|b'x'}"}},
        {L"\u2060\u2060[b|x]", true, L"\u2060x", {L"{'\u2060'}{b'x'}"}},
        {L"\u2060a[", true, L"\u2060a[", {L"{'\u2060a['}"}},
        {L"\u2060[b|x]", false, L"\u2060[b|x]", {L"{'\u2060[b|x]'}"}},
        // The '|' of a later span ends the format of an unclosed '['.
        {L"[abc [b|x]", true, L"x", {L"{'x'}"}},
        // A '[' inside a span's text is shown as it is.
        {L"[b|x [u|y]z]", true, L"x [u|yz]", {L"{b'x [u|y'}{'z]'}"}},
        {L"a[b|c]", false, L"a[b|c]", {L"{'a[b|c]'}"}},
        {L"ab\n", true, L"ab\n", {L"{'ab\n'}", L""}},
        // A line break written as CR LF is one line feed; a lone CR stays text.
        {L"a[b|x]\r\ny\r\n", true, L"ax\ny\n", {L"{'a'}{b'x'}{'\n'}", L"{'y\n'}", L""}},
        {L"[b|x\r]\n\ra\r\n", false, L"[b|x\r]\n\ra\n", {L"{'[b|x\r]\n'}", L"{'\ra\n'}", L""}},
        {L"", true, L"", {L""}},
    };
    // The mark-up switch is set after the text but before settling, so one parse sees both. The
    // source text is the failure message, which tells the table rows apart.
    for (const Case& c : cases) {
        auto label = makeLabel(c.text);
        label->setMarkupEnabled(c.markup);
        settle(*label);
        EXPECT_EQ(label->displayText(), c.display) << c.text;
        EXPECT_EQ(describeAll(*label), c.paragraphs) << c.text;
    }
}

// Checks that escapeMarkup and the parser are exact inverses for text put into a larger marked-up
// string. The names hold each mark-up character alone, whole spans, the escape character itself
// and nothing at all.
TEST_F(MarkupTest, EscapedOutsideTextIsShownAsWrittenAndNeitherFormsNorEndsASpan) {
    const std::wstring names[] = {
        L"[b]x[/b]", L"<i>Italic</i> Delay", L"[b|Bold Markup]", L"[c=javascript:alert(1)|Close me] [b|BOLD]",
        L"[",        L"]",                   L"|",               L"\u2060[b|x]\u2060",
        L"",
    };
    for (const std::wstring& name : names) {
        // Between the maker's own spans, and as the text of one.
        auto between = makeLabel(L"[b|Lead:] " + escapeMarkup(name) + L" [c=go|tail]");
        // The end of the name matters here: one ending in U+2060 would, unescaped, turn the
        // closing ']' into plain text and leave the link open. So escape characters inside a name
        // have to be escaped as well.
        auto inside = makeLabel(L"[c=open|" + escapeMarkup(name) + L"]");
        settle(*between);
        settle(*inside);
        EXPECT_EQ(between->displayText(), L"Lead: " + name + L" tail") << name;
        // The name and the spaces around it must form a single plain span, so escapes may not
        // split text. With the empty name that span is just two spaces.
        EXPECT_EQ(describeAll(*between), std::vector<std::wstring>{L"{b'Lead:'}{' " + name + L" '}{c=go'tail'}"})
            << name;
        // An empty name still leaves an empty link span, {c=open''}.
        EXPECT_EQ(describeAll(*inside), std::vector<std::wstring>{L"{c=open'" + name + L"'}"}) << name;
    }
}

// Each break or tab becomes one space, with CR LF counted as a single break: "Two\r\nLines" gets
// one space while "\n\n" gets two. Mark-up is left as written, since the function works on plain
// strings and needs no label or font.
TEST(LabelText, OneLineTextTurnsLineBreaksAndTabsIntoSpaces) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"Name", L"Name"},           {L"Two\nLines", L"Two Lines"},   {L"Two\r\nLines", L"Two Lines"},
        {L"a\rb\tc", L"a b c"},       {L"\n\n", L"  "},               {L"a\u2028b\u2029c\u0085d", L"a b c d"},
        {L"a\v\fb", L"a  b"},        {L"[b|x]", L"[b|x]"},
    };
    for (const auto& [text, line] : cases) {
        EXPECT_EQ(oneLineText(text), line) << text;
    }
}

// The visible text is "one\ntwo\n", eight characters. Each count includes the paragraph's line
// feed, so every start is the previous start plus its count: 0, 0 + 4, 4 + 4. The last paragraph
// is empty and starts at the text's length.
TEST_F(MarkupTest, ParagraphStartsAndCountsIndexTheDisplayText) {
    auto label = makeLabel(L"one\n[b|two]\n");
    settle(*label);
    // Fatal, because the loop below indexes three paragraphs.
    ASSERT_EQ(label->paragraphs().size(), 3u);
    const std::int64_t starts[] = {0, 4, 8};
    const std::int64_t counts[] = {4, 4, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(label->paragraphs()[i].start, starts[i]) << i;
        EXPECT_EQ(label->paragraphs()[i].count, counts[i]) << i;
    }
}

// A link name is an identifier for whoever handles the link, so mapping it along with the text
// would change "selectAll" into another name. Case 1 gives upper case and case 2 lower case.
TEST_F(MarkupTest, UpperCaseMapsTheVisibleTextButNotLinkNames) {
    auto label = makeLabel(L"Select [c=selectAll|all] / [c=selectNone|none]");
    label->setStyle<styles::TextCase>(1);
    settle(*label);
    EXPECT_EQ(label->displayText(), L"SELECT ALL / NONE");
    EXPECT_EQ(describeAll(*label),
              std::vector<std::wstring>{L"{'SELECT '}{c=selectAll'ALL'}{' / '}{c=selectNone'NONE'}"});

    // A style change on a settled label must renew the visible text even though the source text
    // stays the same.
    label->setStyle<styles::TextCase>(2);
    settle(*label);
    EXPECT_EQ(label->displayText(), L"select all / none");
}

// The visible text can share the source's buffer only if the two are identical by construction:
// mark-up off, no case mapping and no CR LF to shorten. With mark-up on, even "plain" gets its own
// copy. The second half checks that sharing does not let a new text show through too early.
TEST_F(MarkupTest, PlainTextWithoutMarkupIsShownFromTheTextsOwnBuffer) {
    struct Case {
        std::wstring text;
        bool markup;
        std::int32_t textCase;
        std::wstring display;
        bool oneBuffer;
    };
    const Case cases[] = {
        {L"a [b|x]\nline two\n", false, 0, L"a [b|x]\nline two\n", true},
        {L"", false, 0, L"", true},
        {L"a [b|x]", true, 0, L"a x", false},
        {L"plain", true, 0, L"plain", false},
        {L"a\r\nb", false, 0, L"a\nb", false},
        {L"ab", false, 1, L"AB", false},
    };
    for (const Case& c : cases) {
        auto label = makeLabel(c.text);
        label->setMarkupEnabled(c.markup);
        label->setStyle<styles::TextCase>(c.textCase);
        settle(*label);
        EXPECT_EQ(label->displayText(), c.display) << c.text;
        // Compares addresses, not contents, which tells a shared buffer from an equal copy.
        EXPECT_EQ(label->displayText().data() == label->text().data(), c.oneBuffer) << c.text;
    }

    // Until the next parse the lines still index the old visible text.
    auto label = makeLabel(L"first line\nsecond");
    label->setMarkupEnabled(false);
    settle(*label);
    // Index 17 is the end of the old text: 10 characters, the line feed, then 6 more. It lies far
    // beyond the one-character text set next, so it shows which text the lines are read against.
    const gfx::Point before = label->characterPosition(17);
    label->setText(L"x");
    // The old visible text shared its buffer with the old source, so replacing the source must not
    // take that buffer away before the next parse.
    EXPECT_EQ(label->displayText(), L"first line\nsecond");
    EXPECT_EQ(label->characterPosition(17).x, before.x);
    EXPECT_EQ(label->characterPosition(17).y, before.y);
    settle(*label);
    EXPECT_EQ(label->displayText(), L"x");
    // Once parsed, the new text is shared in its turn.
    EXPECT_EQ(label->displayText().data(), label->text().data());
    EXPECT_EQ(describeAll(*label), std::vector<std::wstring>{L"{'x'}"});
    // Back to a text that needs its own visible copy, and to the same text again.
    label->setText(L"y\r\n");
    settle(*label);
    EXPECT_EQ(label->displayText(), L"y\n");
    // An equal text must leave the copied visible text and both paragraphs as they were, the empty
    // last one included.
    label->setText(L"y\r\n");
    settle(*label);
    EXPECT_EQ(describeAll(*label), (std::vector<std::wstring>{L"{'y\n'}", L""}));
    // A text given over is kept in the buffer it came in.
    std::wstring given(1000, L'z');
    // The length matters: a short string may be stored inside the string object itself, where a
    // move cannot keep the address. A thousand characters need a heap buffer, which a move hands
    // over. The address is taken first because the string is given away on the next line.
    const wchar_t* buffer = given.data();
    label->setText(std::move(given));
    settle(*label);
    EXPECT_EQ(label->text().data(), buffer);
    EXPECT_EQ(label->displayText().data(), buffer);
}

// Bold and underlined spans leave the label out of mouse handling; parsing a link switches it on.
TEST_F(MarkupTest, OnlyALinkMakesTheLabelAMouseTarget) {
    auto plain = makeLabel(L"[b|bold] [u|under]");
    settle(*plain);
    EXPECT_FALSE(plain->isMouseEnabled());

    auto linked = makeLabel(L"go [c=there|here]");
    settle(*linked);
    EXPECT_TRUE(linked->isMouseEnabled());
    // Losing the link does not switch the mouse off again: the parser turns the flag on but leaves
    // it alone otherwise.
    linked->setText(L"no link now");
    settle(*linked);
    EXPECT_TRUE(linked->isMouseEnabled());
}

// Setting the same text must not cost a layout, while a different one costs exactly one, however
// many passes settle() needs.
TEST_F(MarkupTest, EqualTextChangesNothing) {
    auto label = makeLabel(L"same");
    settle(*label);
    int layouts = 0;
    const auto token = boost::make_shared<int>(0);
    // Connected after the first settle, so the initial layout is not counted.
    label->laidOut.connect(token, [&](Label&) { ++layouts; });
    label->setText(L"same");
    settle(*label);
    EXPECT_EQ(layouts, 0);
    label->setText(L"other");
    settle(*label);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(label->displayText(), L"other");
}

// --- Layout ---

using LayoutTest = FixedFontLabelTest;

// A run with its text already cut out, so that expectations can name characters instead of
// offsets. It holds copies and stays valid when the label is laid out again.
struct RunView {
    std::wstring text;
    gfx::Rect box;
    bool truncated;
};

std::vector<std::vector<RunView>> runsByLine(const Label& label) {
    std::vector<std::vector<RunView>> out;
    for (const LabelLine& line : label.lines()) {
        // The reference stays good for the inner loop because the outer vector grows only at the
        // start of the next pass. A line without runs keeps its empty entry, so indexes match
        // lines().
        auto& runs = out.emplace_back();
        for (const LabelRun& run : line.runs) {
            runs.push_back({label.displayText().substr(std::size_t(run.start), std::size_t(run.length)),
                            run.box, run.truncated});
        }
    }
    return out;
}

// Joins the runs of each line, so a line reads the same however many spans it crosses. Line feeds
// are not part of a run: "ab\n" gives "ab" and "".
std::vector<std::wstring> lineTexts(const Label& label) {
    std::vector<std::wstring> out;
    for (const auto& runs : runsByLine(label)) {
        std::wstring text;
        for (const RunView& run : runs) {
            text += run.text;
        }
        out.push_back(text);
    }
    return out;
}

// When a glyph stops the walk the answer is one less than the number that fit, but never below 0;
// when the text runs out first, it is the full count. At width 25 five glyphs fit and the answer
// is 4, while at 30 all six fit and the answer is 6.
TEST_F(LayoutTest, FitCharactersReturnsOneLessThanFits) {
    const gfx::Font font(std::make_shared<gfx::FixedTypeface>(), 10);
    const std::wstring text = L"abcdef";
    struct Case {
        float width;
        std::size_t expected;
    };
    const Case cases[] = {
        {4, 0},      // the first glyph does not fit
        {9.9f, 0},   // one fits: one less is 0
        {10, 1},     // two fit exactly
        {24.9f, 3},  // four fit
        {25, 4},     // five fit
        {30, 6},     // everything fits: no glyph stops the walk
        {1000, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Label::fitCharacters(font, text.data(), text.size(), c.width), c.expected) << c.width;
    }
    EXPECT_EQ(Label::fitCharacters(font, text.data(), 0, 100), 0u);
    // A walk over many characters stops at the same place wherever it is stopped.
    const std::wstring longText(150, L'x');
    // The width is exactly that many advances: 8 gives 40, where eight characters fit and 7 is
    // returned. Multiples of 5 of this size are exact in a float, so no rounding blurs the edge.
    for (const std::size_t fits : {8u, 9u, 24u, 25u, 56u, 57u, 63u, 64u, 65u, 70u, 120u, 121u, 128u, 149u}) {
        EXPECT_EQ(Label::fitCharacters(font, longText.data(), longText.size(), float(fits) * 5), fits - 1)
            << fits;
    }
    // 150 advances of 5 hold the whole text, so nothing is taken off.
    EXPECT_EQ(Label::fitCharacters(font, longText.data(), longText.size(), 750), 150u);
}

// Each line takes what the one-less rule allows and then goes back to the last space, if there is
// one. "aaa bbb" in 30 has six characters fitting, so five allowed, and breaks after the space at
// four. "abcdefghij" has no space, so it is cut at five, and the remaining five take 25 and fit
// whole.
TEST_F(LayoutTest, WordWrapBreaksAfterSpacesAndInsideLongWords) {
    struct Case {
        std::wstring text;
        float width;
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        // The space stays at the end of the upper line.
        {L"aaa bbb", 30, {L"aaa ", L"bbb"}},
        {L"abcdefghij", 30, {L"abcde", L"fghij"}},
        // Never fewer than one character per line.
        {L"abc", 3, {L"a", L"b", L"c"}},
        // No room at all, as before the box arrives: each paragraph stays one line.
        {L"abc def\ngh", 0, {L"abc def", L"gh"}},
        {L"aa bb\ncc", 100, {L"aa bb", L"cc"}},
        // A span cut over two lines.
        {L"x[b|yy zz]", 25, {L"xyy ", L"zz"}},
        // An indent is no break: a long word goes on beside it, and later spaces still break.
        {L"  abcdefghij", 30, {L"  abc", L"defgh", L"ij"}},
        {L"  ab cdefghijkl", 30, {L"  ab ", L"cdefg", L"hijkl"}},
    };
    for (const Case& c : cases) {
        auto label = makeLabel(c.text);
        // Replaces the default fit alignment, under which the label takes its size from its text
        // instead of wrapping in a given width.
        label->setTextAlignment(Label::kAlignTextStart);
        label->setWrapMode(Label::kWrapWord);
        label->setFixedSize(c.width, 200);
        settle(*label);
        EXPECT_EQ(lineTexts(*label), c.lines) << c.text;
    }
}

// Guards against breaking at a span's edge. A word made of several spans must wrap like an
// unstyled one, which is checked at every whole width and against a plain twin of the label.
TEST_F(LayoutTest, WordWrapKeepsStyledWordsWholeAtEveryWidth) {
    struct Case {
        std::wstring text;
        // The word that must not be split while a line has room for it.
        std::wstring word;
    };
    const Case cases[] = {
        {L"read the [c=go|link] now", L"link"},
        {L"read the [c=go|link]. now", L"link."},
        {L"read the [c=go|link]", L"link"},
        {L"read the ab[b|cd]ef now", L"abcdef"},
        {L"[b|read] the [u|li][c=go|nk] now", L"link"},
        {L"first line\nread the [c=go|link] now", L"link"},
    };
    for (const Case& c : cases) {
        // Every width from a character to the whole text, so the edge lands on every character.
        const float widest = float(c.text.size() + 2) * kAdvance;
        for (float width = kAdvance; width <= widest; ++width) {
            // Named in any failure below, since one text is tried at many widths.
            const std::string where = "width " + std::to_string(int(width));
            SCOPED_TRACE(where);
            auto label = makeLabel(c.text);
            label->setTextAlignment(Label::kAlignTextStart);
            label->setWrapMode(Label::kWrapWord);
            label->setFixedSize(width, 500);
            settle(*label);
            const std::wstring& shown = label->displayText();
            // Searched in the visible text, because line starts index that and not the marked-up
            // source.
            const std::size_t wordStart = shown.find(c.word);
            ASSERT_NE(wordStart, std::wstring::npos);
            const std::size_t wordEnd = wordStart + c.word.size();

            // The word stays whole once a line holds it and the character after it (the one-less
            // rule of fitting).
            const bool followed = wordEnd < shown.size() && shown[wordEnd] != L'\n';
            // "link" before a space needs 25: five characters fit, and one less leaves the four of
            // the word. At 20 only three would be allowed, so a split is legitimate there. At the
            // end of the text nothing follows, the whole rest fits, and 20 is enough.
            if (width >= float(c.word.size() + (followed ? 1 : 0)) * kAdvance) {
                for (const LabelLine& line : label->lines()) {
                    // Strictly inside: a line may begin with the word or right after it.
                    EXPECT_FALSE(std::size_t(line.start) > wordStart && std::size_t(line.start) < wordEnd)
                        << "a line starts inside \"" << c.word << "\" of " << c.text;
                }
            }

            // Styles never move a break: the same text without mark-up breaks at the same places.
            auto plain = makeLabel(shown);
            plain->setMarkupEnabled(false);
            plain->setTextAlignment(Label::kAlignTextStart);
            plain->setWrapMode(Label::kWrapWord);
            plain->setFixedSize(width, 500);
            settle(*plain);
            EXPECT_EQ(lineTexts(*label), lineTexts(*plain)) << c.text;

            // What is drawn is the visible text, each character once, line by line.
            gfx::RecordingCanvas canvas;
            // Catches characters lost or drawn twice where a span is cut over two lines, which the
            // line texts alone would not show.
            label->draw(canvas);
            std::u32string drawn;
            for (const gfx::DrawCall& call : canvas.drawCalls()) {
                // Other drawing operations carry no characters to compare. The glyph calls are
                // joined in the order made, so a wrong order fails too.
                if (call.op == gfx::DrawCall::Op::DrawGlyphs) {
                    drawn += call.text;
                }
            }
            std::u32string expected;
            for (const wchar_t ch : shown) {
                // Line feeds end lines but are not drawn; the spaces left at line ends are.
                if (ch != L'\n') {
                    expected += char32_t(ch);
                }
            }
            EXPECT_TRUE(drawn == expected) << c.text;
        }
    }
}

// The pitch is line height plus leading, 15 + 2, so the second line runs from 17 to 32.
TEST_F(LayoutTest, WrappedLinesStackByThePitchAndCountTheirCharacters) {
    auto label = makeLabel(L"aaa bbb");
    label->setStyle<styles::TextLeading>(2);
    label->setTextAlignment(Label::kAlignTextStart);
    label->setWrapMode(Label::kWrapWord);
    label->setFixedSize(30, 200);
    settle(*label);
    const auto runs = runsByLine(*label);
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].size(), 1u);
    ASSERT_EQ(runs[1].size(), 1u);
    EXPECT_EQ(runs[0][0].box, gfx::Rect::makeLTRB(0, 0, 20, 15));
    EXPECT_EQ(runs[1][0].box, gfx::Rect::makeLTRB(0, 17, 15, 32));
    // The space that ends the upper line counts as its character, so the next line starts at 4
    // with no gap.
    EXPECT_EQ(label->lines()[0].count, 4);
    EXPECT_EQ(label->lines()[1].start, 4);
    EXPECT_EQ(label->lines()[1].count, 3);
    // A cut line counts as wide as the room; the leading is not added below the last line.
    EXPECT_EQ(label->textWidth(), 30);
    // Two lines of 15 and one leading of 2 between them.
    EXPECT_EQ(label->textHeight(), 32);
}

// Line breaks depend on the width left inside the padding, so a height change alone must not
// repeat the layout. The counter is connected after the first settle.
TEST_F(LayoutTest, AWrappedLabelIsLaidOutAgainOnlyWhenItsWidthOrPaddingChanges) {
    auto label = makeLabel(L"aaa bbb");
    label->setTextAlignment(Label::kAlignTextStart);
    label->setWrapMode(Label::kWrapWord);
    label->setFixedSize(30, 200);
    settle(*label);
    int layouts = 0;
    const auto token = boost::make_shared<int>(0);
    label->laidOut.connect(token, [&](Label&) { ++layouts; });

    label->setFixedSize(30, 300);
    settle(*label);
    EXPECT_EQ(layouts, 0) << "a new height breaks no line differently";
    EXPECT_EQ(lineTexts(*label), (std::vector<std::wstring>{L"aaa ", L"bbb"}));

    // The seven characters take 35, which now fits in 40.
    label->setFixedSize(40, 300);
    settle(*label);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(lineTexts(*label), std::vector<std::wstring>{L"aaa bbb"});

    // Its height follows the text: a new padding changes the height and moves the text.
    auto free = makeLabel(L"aaa bbb");
    free->setTextAlignment(Label::kAlignTextStart);
    free->setWrapMode(Label::kWrapWord);
    // Only the width is fixed here, unlike above, so the height is free to follow the text.
    free->setFixedWidth(40);
    settle(*free);
    free->setPaddingBottom(6);
    // Leaves 36 of the 40, still enough for the 35 of the text, so it stays on one line and its
    // box moves to 4..39.
    free->setPaddingLeft(4);
    settle(*free);
    ASSERT_EQ(runsByLine(*free).size(), 1u);
    EXPECT_EQ(runsByLine(*free)[0][0].box, gfx::Rect::makeLTRB(4, 0, 39, 15));
}

TEST_F(LayoutTest, APaddingSetAfterTheFirstLayoutMovesUnwrappedText) {
    // Unwrapped text at the start is laid out the same in any box, but not with any padding.
    for (const std::int32_t alignment : {Label::kAlignTextStart, Label::kAlignTextFit}) {
        auto label = makeLabel(L"ab");
        label->setTextAlignment(alignment);
        settle(*label);
        label->setPaddingTop(3);
        label->setPaddingLeft(4);
        settle(*label);
        ASSERT_EQ(runsByLine(*label).size(), 1u) << alignment;
        // Both edges shift by the padding, 4 across and 3 down, and the box keeps its 10 by 15.
        // The text height of 18 counts the top padding along with the line.
        EXPECT_EQ(runsByLine(*label)[0][0].box, gfx::Rect::makeLTRB(4, 3, 14, 18)) << alignment;
        EXPECT_EQ(label->textHeight(), 18) << alignment;
    }
}

// Each paragraph is cut on its own and keeps one line. After the cut inside the bold span, the
// rest of that paragraph still yields a run, empty and marked as truncated, so runs keep matching
// spans.
TEST_F(LayoutTest, EllipsisKeepsOneLineAndLaterSpansGiveEmptyTruncatedRuns) {
    auto label = makeLabel(L"[b|abcdefgh]ij\nkl");
    label->setTextAlignment(Label::kAlignTextStart);
    label->setWrapMode(Label::kWrapEllipsis);
    label->setFixedSize(30, 100);
    settle(*label);
    const auto runs = runsByLine(*label);
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].size(), 2u);
    // Room for 30 less the ellipsis (5): four characters by the one-less rule.
    EXPECT_EQ(runs[0][0].text, L"abcd");
    EXPECT_TRUE(runs[0][0].truncated);
    EXPECT_EQ(runs[0][0].box, gfx::Rect::makeLTRB(0, 0, 20, 15));
    EXPECT_EQ(runs[0][1].text, L"");
    EXPECT_TRUE(runs[0][1].truncated);
    ASSERT_EQ(runs[1].size(), 1u);
    EXPECT_EQ(runs[1][0].text, L"kl");
    EXPECT_FALSE(runs[1][0].truncated);
    // The last paragraph fits, yet the label still counts as cut.
    EXPECT_TRUE(label->truncated());

    // With room for all ten characters the flag must go back to false and the full text return.
    label->setFixedSize(100, 100);
    settle(*label);
    EXPECT_FALSE(label->truncated());
    EXPECT_EQ(lineTexts(*label), (std::vector<std::wstring>{L"abcdefghij", L"kl"}));
}

// The empty span keeps its run, so there are three, but the run is 0 wide at 5 and 'b' starts at
// that same 5.
TEST_F(LayoutTest, EmptyUnderlinedSpanTakesNoWidthInAnyMode) {
    for (const std::int32_t mode : {Label::kWrapNone, Label::kWrapWord, Label::kWrapEllipsis}) {
        auto label = makeLabel(L"a[u|]b");
        label->setTextAlignment(Label::kAlignTextStart);
        label->setWrapMode(mode);
        label->setFixedSize(100, 100);
        settle(*label);
        const auto runs = runsByLine(*label);
        ASSERT_EQ(runs.size(), 1u) << mode;
        ASSERT_EQ(runs[0].size(), 3u) << mode;
        EXPECT_EQ(runs[0][1].box.width(), 0) << mode;
        EXPECT_EQ(runs[0][1].box.left, 5) << mode;
        EXPECT_EQ(runs[0][2].box.left, 5) << mode;
        EXPECT_EQ(label->textWidth(), 10) << mode;
    }
}

// The room is 100 - 4 - 6 = 90. Centred, the text starts at 4 + (90 - 15) / 2 = 41.5; at the end,
// at 100 - 6 - 15 = 79. Fit places it like the start.
TEST_F(LayoutTest, AlignsLinesInsideThePaddingOnEitherAxis) {
    struct Case {
        std::int32_t alignment;
        float left;
    };
    // "abc" is 15 wide in a 100 extent with padding 4 at the start and 6 at the end.
    const Case cases[] = {{0, 4}, {1, 41.5f}, {2, 79}, {3, 4}};
    for (const bool vertical : {false, true}) {
        for (const Case& c : cases) {
            auto label = makeLabel(L"abc");
            label->setVertical(vertical);
            label->setTextAlignment(c.alignment);
            if (vertical) {
                // Vertical text starts at the bottom, so the bottom padding takes the part of the
                // left one and the top padding that of the right.
                label->setPadding(6, 0, 4, 0);
                label->setFixedSize(20, 100);
            } else {
                label->setPadding(0, 6, 0, 4);
                label->setFixedSize(100, 20);
            }
            if (c.alignment == Label::kAlignTextFit) {
                label->rebuildParagraphs();  // settling would size the label to its text
            } else {
                settle(*label);
            }
            ASSERT_EQ(label->lines().size(), 1u);
            ASSERT_EQ(label->lines()[0].runs.size(), 1u);
            // Run boxes lie along the text's own direction, so left and width mean the same for
            // vertical labels and one table serves both axes.
            const gfx::Rect box = label->lines()[0].runs[0].box;
            EXPECT_FLOAT_EQ(box.left, c.left) << c.alignment << " vertical " << vertical;
            EXPECT_FLOAT_EQ(box.width(), 15) << c.alignment << " vertical " << vertical;
        }
    }
}

// Empty text still has one line, with no runs in it, so the label keeps a line's height instead of
// collapsing.
TEST_F(LayoutTest, EmptyTextTakesOneLineOfHeight) {
    auto label = makeLabel(L"");
    label->setPadding(2.5f, 0, 0, 0);
    settle(*label);
    ASSERT_EQ(label->lines().size(), 1u);
    EXPECT_TRUE(label->lines()[0].runs.empty());
    EXPECT_EQ(label->textWidth(), 0);
    EXPECT_EQ(label->textHeight(), 18);  // ceil(2.5 + 15)
}

// The line after the feed is real though empty, so the height is two lines of 15.
TEST_F(LayoutTest, TrailingLineFeedAddsAnEmptyLine) {
    auto label = makeLabel(L"ab\n");
    settle(*label);
    EXPECT_EQ(lineTexts(*label), (std::vector<std::wstring>{L"ab", L""}));
    EXPECT_EQ(label->textWidth(), 10);  // the line feed takes no width
    EXPECT_EQ(label->textHeight(), 30);
}

// Uses the default alignment and sets no size: seven characters of 5 by one line of 15.
TEST_F(LayoutTest, FitAlignmentAsksExactlyForItsText) {
    auto label = makeLabel(L"abc def");
    settle(*label);
    EXPECT_EQ(label->size(), (gfx::Size{35, 15}));
    EXPECT_EQ(label->lines().size(), 1u);
}

// Across the text the label needs its text height plus the padding on the far side: 16 + 3 = 19
// horizontally, 19 + 2 = 21 vertically. Along the text only the fit and unwrapped modes ask for
// the full 15 plus padding. A wrapping or ellipsis label accepts less, down to the padding: 5 is
// raised to 4 + 2 = 6 horizontally, but stays 5 vertically, where the padding is just 1 + 3.
TEST_F(LayoutTest, ConstrainSizeFollowsAlignmentAndWrapMode) {
    struct Case {
        const char* name;
        bool vertical;
        std::int32_t alignment;
        std::int32_t wrap;
        float maxAlong;
        gfx::Size proposed;
        gfx::Size expected;
    };
    // "abc": textWidth 15; padding top 1, right 2, bottom 3, left 4, so textHeight is 16 (ceil of
    // top + 15) horizontally and 19 (left + 15) vertically.
    const Case cases[] = {
        {"fit", false, 3, 0, FLT_MAX, {500, 500}, {21, 19}},
        {"fit, capped", false, 3, 0, 18, {500, 500}, {18, 19}},
        {"none raises both", false, 0, 0, FLT_MAX, {5, 5}, {21, 19}},
        {"none keeps larger", false, 0, 0, FLT_MAX, {50, 40}, {50, 40}},
        // The component's own rule still keeps room for the padding.
        {"word raises height", false, 0, 1, FLT_MAX, {5, 5}, {6, 19}},
        {"ellipsis raises height", false, 1, 2, FLT_MAX, {5, 5}, {6, 19}},
        {"vertical fit", true, 3, 0, FLT_MAX, {500, 500}, {21, 19}},
        {"vertical fit, capped", true, 3, 0, 10, {500, 500}, {21, 10}},
        {"vertical none", true, 0, 0, FLT_MAX, {5, 5}, {21, 19}},
        {"vertical word raises width", true, 0, 1, FLT_MAX, {5, 5}, {21, 5}},
    };
    for (const Case& c : cases) {
        auto label = makeLabel(L"abc");
        label->setPadding(1, 2, 3, 4);
        label->setVertical(c.vertical);
        label->setTextAlignment(c.alignment);
        label->setWrapMode(c.wrap);
        // The cap applies along the text, which is the height of a vertical label. FLT_MAX stands
        // for no cap.
        if (c.vertical) {
            label->setMaxHeight(c.maxAlong);
        } else {
            label->setMaxWidth(c.maxAlong);
        }
        label->setSize(100, 100);  // room for one line in every mode
        // Lays out directly rather than settling, so the size set above stays and constrainSize()
        // can be asked about the proposed size alone.
        label->rebuildParagraphs();
        EXPECT_EQ(label->constrainSize(c.proposed), c.expected) << c.name;
    }
}

// The offset is the middle of the band between cap line and base line, less the middle of the
// line: (4 + 12) / 2 - 15 / 2 = 0.5. A vertical label has the same offset on the other axis.
TEST_F(LayoutTest, CentreOffsetSitsOnTheCapHeightBand) {
    auto label = makeLabel(L"abc");
    settle(*label);
    EXPECT_EQ(label->centerOffset(), (gfx::Point{0, 0.5f}));
    label->setVertical(true);
    settle(*label);
    EXPECT_EQ(label->centerOffset(), (gfx::Point{0.5f, 0}));
    // Now the band's middle, (3 + 10) / 2 = 6.5, is also the middle of a 13 high line, so the
    // offset vanishes.
    label->setStyle<styles::TextCapLine>(3);
    label->setStyle<styles::TextBaseLine>(10);
    label->setStyle<styles::TextLineHeight>(13);
    settle(*label);
    EXPECT_EQ(label->centerOffset(), (gfx::Point{0, 0}));
}

// The same text needs two lines at 30 and, at 35 wide, one line at 100; the second size must not
// leave the old breaks in place.
TEST_F(LayoutTest, SizeChangeLaysOutAgain) {
    auto label = makeLabel(L"aaa bbb");
    label->setTextAlignment(Label::kAlignTextStart);
    label->setWrapMode(Label::kWrapWord);
    label->setFixedSize(30, 100);
    settle(*label);
    EXPECT_EQ(label->lineCount(), 2);
    label->setFixedSize(100, 100);
    settle(*label);
    EXPECT_EQ(label->lineCount(), 1);
}

// --- Geometry queries ---

class QueryTest : public FixedFontLabelTest {
  protected:
    // The base set-up goes first because it registers the face that makeLabel names.
    void SetUp() override {
        FixedFontLabelTest::SetUp();
        // Lines "ab " (0, 3), "cd\n" (3, 3) and "ef" (6, 2).
        label = makeLabel(L"ab cd\nef");
        label->setTextAlignment(Label::kAlignTextStart);
        label->setWrapMode(Label::kWrapWord);
        // Exactly three advances, so "ab " ends at the edge and the first paragraph wraps before
        // "cd".
        label->setFixedSize(15, 100);
        settle(*label);
        // Fatal, so that no query test runs against other lines than those its numbers were worked
        // out for.
        ASSERT_EQ(label->lineCount(), 3);
    }
    // Already settled when a test body starts. The fixture is built anew for each test, so changes
    // do not carry over.
    boost::shared_ptr<Label> label;
};

// The line feed at 5 still belongs to the line it ends, and 6 is the first character of the next.
// Indexes before the text give the first line, those past it the last.
TEST_F(QueryTest, LineAtCharacterClampsToTheLines) {
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {99, 2}};
    for (const auto& [index, line] : cases) {
        EXPECT_EQ(label->lineAtCharacter(index), line) << index;
    }
}

// The x is the width from the line's start to the character: 4 is one character into the line
// starting at 3, hence 5 across and one line down. Index 8 is the end of the text, two characters
// into the last line, and larger indexes stop there.
TEST_F(QueryTest, CharacterPositionMeasuresFromTheLineStart) {
    struct Case {
        int index;
        gfx::Point expected;
    };
    const Case cases[] = {{-3, {0, 0}}, {0, {0, 0}},   {2, {10, 0}},
                          {4, {5, 15}}, {8, {10, 30}}, {100, {10, 30}}};
    for (const Case& c : cases) {
        EXPECT_EQ(label->characterPosition(c.index), c.expected) << c.index;
    }
}

// The point is measured as x + 4 from the line's start, then the one-less rule applies and the
// line's start is added. At (7, 20) the width is 11, two characters fit and one counts, giving 3 +
// 1 = 4.
TEST_F(QueryTest, CharacterAtPointUsesTheOneLessRuleWithFourPointsOfSlack) {
    struct Case {
        float x;
        float y;
        int expected;
    };
    const Case cases[] = {
        {0, -1, 0},  {0, 1, 0},    // nothing fits: the line's start
        {7, 1, 1},                 // width 11: two fit, one less
        {50, 1, 2},                // the whole line, not the last: its last character
        {50, 15, 2},               // the first band holds its lower edge
        {7, 20, 4},  {50, 35, 8},  // the last line ends at its end
        {0, 100, 8},               // below every line
    };
    for (const Case& c : cases) {
        EXPECT_EQ(label->characterAtPoint(c.x, c.y), c.expected) << c.x << "," << c.y;
    }
}

// Counts include the trailing space and the line feed, so the lengths 3, 3 and 2 add up to 3, 6
// and 8.
TEST_F(QueryTest, CountsBeforeAndOnLines) {
    // A line number past the end gives the whole text's count.
    const std::pair<unsigned, int> before[] = {{0, 0}, {1, 3}, {2, 6}, {3, 8}, {99, 8}};
    for (const auto& [line, count] : before) {
        EXPECT_EQ(label->charactersBeforeLine(line), count) << line;
    }
    // Here a line that does not exist, on either side, has length 0 instead of being clamped.
    const std::pair<int, int> lengths[] = {{-1, 0}, {0, 3}, {1, 3}, {2, 2}, {3, 0}};
    for (const auto& [line, count] : lengths) {
        EXPECT_EQ(label->lineLength(line), count) << line;
    }
}

}  // namespace
}  // namespace qm

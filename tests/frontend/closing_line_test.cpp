/*
 * Checks how ClosingLine turns sentences, each a lead and a list of names, into a text that fits
 * two lines. The fixture prepares a PlainTextWrap with the bar's font; fitted measures with it at
 * a given width, and the tests measure the result again with the same object. Fitted texts are
 * then split at their leads, and the names and the "and N more" count of each sentence are
 * compared with what went in. The last test sweeps many name lengths to find line breaks that a
 * few chosen cases would miss.
 */
#include "frontend/closing_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "sdk/src/common/util/utf.h"
#include "tests/support/test_fonts.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/label.h"
#include "ui/widgets/plain_text_wrap.h"
#include "ui/widgets/text_styles.h"

namespace qm {
namespace {

using Sentences = std::vector<ClosingLine::Sentence>;

// Numbers start at 1: the stem "Plug " with count 2 gives "Plug 1" and "Plug 2". A count of 0
// gives an empty list, which the sweep at the end relies on.
std::vector<std::wstring> numbered(const std::wstring& stem, std::size_t count) {
    std::vector<std::wstring> names;
    for (std::size_t i = 1; i <= count; ++i)
        names.push_back(stem + std::to_wstring(i));
    return names;
}

// The bar's text face, at the width its label has in the narrowest window (1000 wide, less the
// button).
class ClosingLineTest : public ::testing::Test {
  protected:
    static constexpr float kNarrowest = 833;

    static void SetUpTestSuite() { test::useTestFontSet(); }
    // Takes the font from a styled Label, so the measuring follows the shared text style when that
    // changes. The weight is set before the font is read, or the wrap would measure another face
    // than intended.
    ClosingLineTest() {
        const auto label = boost::make_shared<Label>();
        label->applyStyles(extraLargeTextStyle);
        label->setStyle<styles::TextWeight>(0);
        wrap_.setFont(label->font());
    }

    // The fitted text split into its sentences, at the start of each lead.
    static std::vector<std::wstring> split(const std::wstring& text, const Sentences& sentences) {
        std::vector<std::wstring> parts;
        std::size_t at = 0;
        for (std::size_t i = 0; i < sentences.size(); ++i) {
            // Each part keeps its period, and the next starts after the space. In "A: x. B: y."
            // the match is at 4, so the first part is 5 characters long and the next one starts at
            // 6. The last sentence has no lead to look for and takes all that remains.
            const std::size_t next =
                i + 1 < sentences.size() ? text.find(L". " + sentences[i + 1].lead, at) : std::wstring::npos;
            parts.push_back(text.substr(at, next == std::wstring::npos ? std::wstring::npos : next + 1 - at));
            at = next + 2;
        }
        return parts;
    }

    test::TestResources resources_;
    PlainTextWrap wrap_;
};

// The full text joins names with a comma and a space, ends each sentence with a period and keeps
// the sentences in the order given.
TEST_F(ClosingLineTest, TheWholeTextNamesEveryProductSentenceBySentence) {
    struct Case {
        const char* what;
        Sentences sentences;
        std::wstring text;
    };
    const Case cases[] = {
        {"one name", {{L"Could not install: ", {L"Synth"}}}, L"Could not install: Synth."},
        {"failed and not tried",
         {{L"Could not install: ", {L"Synth"}}, {L"Not tried after that failure: ", {L"Plug 2", L"Plug 10"}}},
         L"Could not install: Synth. Not tried after that failure: Plug 2, Plug 10."},
        {"three sentences",
         {{L"Not installed: ", {L"A"}},
          {L"Could not install: ", {L"B"}},
          {L"Not tried after a failure: ", {L"C"}}},
         L"Not installed: A. Could not install: B. Not tried after a failure: C."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One object answers all three calls: text() gives the whole line, and fitted() must give
        // the same both with ample room and at width 0, the state before a label has been laid
        // out.
        const ClosingLine line(c.sentences);
        EXPECT_EQ(line.text(), c.text);
        EXPECT_EQ(line.fitted(wrap_, 5000), c.text) << "what fits is shown whole";
        EXPECT_EQ(line.fitted(wrap_, 0), c.text) << "without room yet, the whole text";
    }
    // A line made from plain text has no names to leave out and comes back as it is.
    EXPECT_EQ(ClosingLine(L"Done!").fitted(wrap_, kNarrowest), L"Done!");
}

// Each sentence keeps at least one name; after that names come in the order they are named, so a later
// sentence gets a second name only once every name of the earlier ones is shown. Whatever the names,
// the sentences together keep to the lines.
TEST_F(ClosingLineTest, FittedSentencesKeepToTheLinesAndNameInOrder) {
    const std::wstring lead = L"Not installed, version 3.7.0 does not include: ";
    const std::wstring failed = L"Could not install: ";
    const std::wstring moved = L"Left in the old folders, version 1.0.0 does not include: ";
    const std::wstring notMoved = L"Left in the old folders, could not move: ";
    struct Case {
        const char* what;
        Sentences sentences;
        // Names shown per sentence; -1: at least one, not checked further.
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"the first sentence overflows, the second has short names",
         {{lead, numbered(L"Medium Length Product ", 60)}, {failed, numbered(L"X", 40)}},
         {-1, 1}},
        {"both fit whole", {{failed, {L"Synth"}}, {L"Not tried after that failure: ", {L"A", L"B"}}}, {1, 2}},
        {"the first fits whole, the second overflows",
         {{failed, {L"Synth"}}, {L"Not tried after that failure: ", numbered(L"Failing Tool ", 249)}},
         {1, -1}},
        {"a move's first names without a space",
         {{moved, {std::wstring(400, L'x'), L"y"}}, {notMoved, {std::wstring(400, L'z')}}},
         {-1, 1}},
        {"a move's one name each without a space",
         {{moved, {std::wstring(400, L'x')}}, {notMoved, {std::wstring(400, L'z')}}},
         {1, 1}},
        {"three sentences of long words",
         {{moved, {std::wstring(90, L'x')}},
          {notMoved, {std::wstring(90, L'z')}},
          {L"Not tried after that failure: ", {std::wstring(90, L'w')}}},
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two wider rooms check only the general rules; the exact numbers of names hold for
        // the narrowest.
        for (const float width : {kNarrowest, 1000.0f, 1700.0f}) {
            SCOPED_TRACE(width);
            const std::wstring text = ClosingLine(c.sentences).fitted(wrap_, width);
            // Measures with the same font and width that fitted was given, so the two can't
            // disagree about where a line breaks.
            EXPECT_LE(wrap_.lineCount(text, width), 2) << std::string(text.begin(), text.end());
            const std::vector<std::wstring> parts = split(text, c.sentences);
            ASSERT_EQ(parts.size(), c.sentences.size());
            bool earlierCut = false;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                const std::wstring& part = parts[i];
                const ClosingLine::Sentence& sentence = c.sentences[i];
                ASSERT_EQ(part.rfind(sentence.lead, 0), 0u) << i;
                // The lead goes before commas are counted, because a lead such as "Not installed,
                // version 3.7.0 does not include: " holds one of its own.
                const std::wstring list = part.substr(sentence.lead.size());
                // Names are counted by the commas between them, so no test name may contain one.
                // "A, B and 3 more." has one comma, hence two names; out of five that leaves 3,
                // the number the text must state.
                const std::size_t names = std::count(list.begin(), list.end(), L',') + 1;
                const std::size_t more = sentence.names.size() - names;
                // Checks both directions: the count must be there with the right number when names
                // are left out, and must be missing when all are shown.
                EXPECT_EQ(part.ends_with(L" and " + std::to_wstring(more) + L" more."), more > 0) << i;
                // Room goes to the sentences in order. Once one of them has to count, each later
                // one may show just its single guaranteed name.
                if (earlierCut) {
                    EXPECT_EQ(names, 1u) << "sentence " << i << " names more while an earlier one counts";
                }
                // A wider line may hold more names, so the table's numbers apply at the narrowest
                // width alone.
                if (c.shown[i] >= 0 && width == kNarrowest) {
                    EXPECT_EQ(names, std::size_t(c.shown[i])) << i;
                }
                // Updated after the check, so that a sentence is judged by those before it and not
                // by its own count.
                earlierCut = earlierCut || more > 0;
            }
        }
    }
}

// A first name without a space that does not fit at the end of a line takes the next one whole: the
// two sentences of a move, whatever the length of such first names, still keep to two lines.
TEST_F(ClosingLineTest, SpacelessFirstNamesOfTwoSentencesKeepToTwoLines) {
    const std::wstring leads[] = {L"Left in the old folders, version 1.0.0 does not include: ",
                                  L"Left in the old folders: "};
    // Counts each text that takes more than two lines, while only the first few are reported in
    // full.
    int overflowing = 0;
    for (const float width : {kNarrowest, 900.0f, 1000.0f}) {
        for (const std::wstring& lead : leads) {
            // With 0 others each sentence has one name and nothing to count, so only cutting can
            // shorten it; with 3 there are also names to leave out.
            for (const std::size_t others : {0u, 3u}) {
                // Steps of 15 from 5 to 200 give 14 lengths for each first name, so 196 pairs.
                // With two leads, two lists of others and three widths that makes 2352 texts.
                for (std::size_t first = 5; first <= 200; first += 15) {
                    for (std::size_t second = 5; second <= 200; second += 15) {
                        std::vector<std::wstring> moved{std::wstring(first, L'x')};
                        std::vector<std::wstring> notMoved{std::wstring(second, L'y')};
                        for (const std::wstring& name : numbered(L"Plug ", others)) {
                            moved.push_back(name);
                            notMoved.push_back(name);
                        }
                        const std::wstring text =
                            ClosingLine(
                                {{lead, moved}, {L"Left in the old folders, could not move: ", notMoved}})
                                .fitted(wrap_, width);
                        // The increment runs only for a text that is too long, because the line
                        // count is tested first. Three failures are printed with their text, and
                        // the rest are just counted.
                        if (wrap_.lineCount(text, width) > 2 && overflowing++ < 3)
                            ADD_FAILURE() << "three lines at " << width << ": " << wideToUtf8(text);
                    }
                }
            }
        }
    }
    // Gives the total, which shows whether a break concerns a few lengths or most of the sweep.
    EXPECT_EQ(overflowing, 0);
}

}  // namespace
}  // namespace qm

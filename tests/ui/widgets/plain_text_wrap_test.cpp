#include "ui/widgets/plain_text_wrap.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "tests/support/test_fonts.h"
#include "ui/core/fonts.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/label.h"
#include "ui/widgets/wrapped_label_height.h"

namespace qm {
namespace {

// Counting must agree with the label itself, measured with a proportional face whose advances and ink
// edges differ from character to character.
class PlainTextWrapTest : public ::testing::Test {
  protected:
    PlainTextWrapTest() {
        test::useTestFontSet();
        Fonts::freeAll();
    }
    ~PlainTextWrapTest() override { Fonts::freeAll(); }

    static boost::shared_ptr<Label> makeLabel(bool markup) {
        const auto label = boost::make_shared<Label>();
        label->setStyle<styles::TextTypeFace>(L"Roboto");
        label->setStyle<styles::TextSize>(12);
        label->setStyle<styles::TextLineHeight>(15);
        label->setPadding(3, 65, 2, 60);
        label->setTextAlignment(Label::kAlignTextStart);
        label->setWrapMode(Label::kWrapWord);
        label->setMarkupEnabled(markup);
        return label;
    }

    // The label's own answer: its height when laid out with the text at this width.
    static float laidOutHeight(Label& label, const std::wstring& text, float width) {
        label.setText(text);
        label.setSize({width, 10});
        label.rebuildParagraphs();
        return label.preferredSize(true).height;
    }

    static std::vector<std::wstring> texts() {
        return {
            L"",
            L"a",
            L"short line",
            L"[2026-12-14 21:00:00:Quillmarsh Installer 4242~140000000:INFO] Downloaded "
            L"files/releases/pkg12.zip",
            std::wstring(300, L'W'),
            std::wstring(301, L'i'),
            L"words that go on and on " + std::wstring(90, L'm') + L" and then some more words after it",
            L"breaks   at   many     spaces" + std::wstring(200, L' ') + L"tail",
            L"caf\u00e9 \u2014 na\u00efve \u00fcber \u4e2d\u6587 " + std::wstring(60, L'\u00e9'),
            L"[b|bold] and [c=link|a link] and [unclosed and more text to wrap over the line end please",
            L"tiny: . , ; : ! | i l j f t r " + std::wstring(150, L'.'),
            L"  " + std::wstring(120, L'N') + L" - ",
            std::wstring(200, L' ') + L"x",
        };
    }
};

TEST_F(PlainTextWrapTest, FitsAsManyCharactersAsTheLabel) {
    const auto label = makeLabel(false);
    PlainTextWrap wrap;
    wrap.setFont(label->font());
    for (const std::wstring& text : texts()) {
        for (const float width : {-5.0f, 0.0f, 0.5f, 7.0f, 33.3f, 100.0f, 250.0f, 1000.0f, 5000.0f}) {
            EXPECT_EQ(wrap.fit(text.data(), text.size(), width),
                      Label::fitCharacters(label->font(), text.data(), text.size(), width))
                << testing::PrintToString(text) << " in " << width;
        }
    }
}

TEST_F(PlainTextWrapTest, CountsTheLinesOfTheLabelsWordWrap) {
    const auto label = makeLabel(false);
    PlainTextWrap wrap;
    wrap.setFont(label->font());
    for (const std::wstring& text : texts()) {
        for (const float width : {140.0f, 150.0f, 180.0f, 333.0f, 640.0f, 1000.0f}) {
            label->setText(text);
            label->setSize({width, 10});
            label->rebuildParagraphs();
            EXPECT_EQ(wrap.lineCount(text, width - 125), label->lineCount())
                << testing::PrintToString(text) << " in " << width;
        }
    }
}

// Handed over in pieces of any size, a paragraph counts as many lines as whole: rows that end inside
// a piece, at its edge or several pieces on, and breaks at a space right before or after a cut.
TEST_F(PlainTextWrapTest, APiecewiseParagraphCountsAsManyLinesAsWhole) {
    const auto label = makeLabel(false);
    PlainTextWrap wrap;
    wrap.setFont(label->font());
    std::vector<std::wstring> paragraphs = texts();
    std::wstring longLine;
    for (int part = 0; longLine.size() < 20'000; ++part)
        longLine += L"at step " + std::to_wstring(part) + L": the copy failed\\n" + std::wstring(part % 9, L' ');
    paragraphs.push_back(longLine);
    paragraphs.push_back(std::wstring(5000, L'x') + L" " + std::wstring(3000, L'y'));
    for (const std::wstring& text : paragraphs) {
        for (const float width : {-1.0f, 0.0f, 3.0f, 15.0f, 150.0f, 333.0f, 875.0f}) {
            const int whole = wrap.lineCount(text, width);
            for (const std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(64),
                                            std::size_t(1000), text.size() + 1}) {
                std::size_t at = 0;
                // Now and then an empty piece, which does not end the paragraph.
                bool empty = false;
                const int counted = wrap.lineCount(
                    [&](std::wstring& into) {
                        if (at >= text.size())
                            return false;
                        empty = !empty;
                        if (!empty) {
                            into.append(text, at, piece);
                            at += piece;
                        }
                        return true;
                    },
                    width);
                EXPECT_EQ(counted, whole) << text.size() << " characters in " << width << ", pieces of " << piece;
            }
        }
    }
}

// With mark-up on, a text holding '[' is laid out in the probe; plain text is counted. Both give the
// label's own height, paddings included.
TEST_F(PlainTextWrapTest, TheHeightIsTheLabelsWithAndWithoutMarkup) {
    for (const bool markup : {false, true}) {
        const auto probe = makeLabel(markup);
        const auto reference = makeLabel(markup);
        WrappedLabelHeight height(*probe);
        height.refresh();
        for (const std::wstring& text : texts()) {
            for (const float width : {100.0f, 150.0f, 333.0f, 1000.0f}) {
                EXPECT_FLOAT_EQ(height.height(text, width), laidOutHeight(*reference, text, width))
                    << testing::PrintToString(text) << " in " << width << (markup ? " with mark-up" : "");
            }
        }
    }
}

// A new font is measured again: the counts follow it.
TEST_F(PlainTextWrapTest, AnotherFontIsMeasuredAgain) {
    const auto label = makeLabel(false);
    PlainTextWrap wrap;
    const std::wstring text(200, L'W');
    wrap.setFont(label->font());
    const int small = wrap.lineCount(text, 400);
    label->setStyle<styles::TextSize>(24);
    label->processChanges();
    wrap.setFont(label->font());
    label->setText(text);
    label->setSize({525, 10});
    label->rebuildParagraphs();
    EXPECT_EQ(wrap.lineCount(text, 400), label->lineCount());
    EXPECT_GT(label->lineCount(), small);
}

}  // namespace
}  // namespace qm

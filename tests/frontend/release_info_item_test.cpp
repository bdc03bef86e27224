/*
 * Shows releases in an item inside a real UI and reads back what its widgets hold: header texts,
 * note rows, the preview notice, colours and sizes. Notes are compared as short strings such as
 * "bullet:Crash", made by walking the notes list and the rows its lazy line list has built.
 * Pending updates have to run after each change before the widgets are read. The picture tests set
 * up fonts and resources themselves and release them at the end, because those are shared by the
 * whole process.
 */
#include "frontend/release_info_item.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include "frontend/note_line_rows.h"
#include "frontend/preview_bug_report_url.h"
#include "frontend/system_name_text.h"
#include "sdk/src/common/util/resource.h"
#include "sdk/src/common/util/support_email_address.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/label.h"
#include "ui/widgets/lazy_line_list.h"
#include "ui/widgets/v_list_container.h"

namespace qm {
namespace {

// The version packs its parts into bytes, so 0x20103 reads as 2.1.3. The notes are stored as
// UTF-8, hence the conversion from the wide test text.
Release releaseOf(std::uint32_t version, std::int32_t day, std::wstring notes, bool preview = false) {
    Release release;
    release.version = version;
    release.day = day;
    release.notes = SharedUtf8Text(wideToUtf8(notes));
    release.preview = preview;
    return release;
}

// What an entry of the notes list shows: "label:" + text, "bullet:" + text, or "notice:" + text.
std::wstring describe(const UIComponent::Ptr& entry) {
    // A notice and a plain paragraph are both Labels; what tells them apart is a handler on
    // linkClicked. Pending handlers count too, so one that is connected but not yet active still
    // marks a notice. A paragraph with a link in its text but no handler stays "label:".
    if (const auto label = boost::dynamic_pointer_cast<Label>(entry))
        return (label->linkClicked.handlerCount() + label->linkClicked.pendingCount() == 0 ? L"label:"
                                                                                           : L"notice:") +
               label->text();
    // A bullet row is a container of exactly two children, the dot and then the text label.
    if (entry->children().size() == 2) {
        if (const auto label = boost::dynamic_pointer_cast<Label>(entry->children()[1]))
            return L"bullet:" + label->text();
    }
    // An entry of an unknown shape yields text that no expected list contains, so the comparison
    // fails instead of skipping it.
    return L"?";
}

// The notes list's entries in order: the notice, then the rows of the lines that are built.
std::vector<UIComponent::Ptr> shownEntries(const ReleaseInfoItem& item) {
    std::vector<UIComponent::Ptr> shown;
    for (const auto& child : item.notesList()->children()) {
        // The lines of the notes sit one level deeper, inside the lazy list, so its rows take its
        // place here. Rows outside the view may not be built, which makes the result partial for
        // long notes.
        if (const auto lines = boost::dynamic_pointer_cast<LazyLineList>(child)) {
            for (const auto& [index, row] : lines->builtRows())
                shown.push_back(row);
        } else {
            shown.push_back(child);
        }
    }
    return shown;
}

std::vector<std::wstring> entries(const ReleaseInfoItem& item) {
    std::vector<std::wstring> made;
    for (const auto& entry : shownEntries(item))
        made.push_back(describe(entry));
    return made;
}

// The item joins a 600 by 800 window before it has a release, so each test goes through setRelease
// on an item already in the tree. The height also limits how many note lines get built.
class ReleaseInfoItemTest : public ::testing::Test {
  protected:
    ReleaseInfoItemTest() {
        ui_->root()->setFixedSize(600, 800);
        ui_->root()->addChild(item_);
    }

    // Without the update pass a test would read the widgets before layout has built and placed the
    // note rows.
    void show(const Release& release) {
        item_->setRelease(release);
        ui_->processPendingUpdates();
    }

    boost::shared_ptr<UI> ui_ = boost::make_shared<UI>();
    boost::shared_ptr<ReleaseInfoItem> item_ = boost::make_shared<ReleaseInfoItem>();
};

TEST_F(ReleaseInfoItemTest, HeaderShowsVersionAndDate) {
    show(releaseOf(0x20103, 19097, L""));
    EXPECT_EQ(item_->versionLabel()->text(), L"2.1.3");
    EXPECT_EQ(item_->dateLabel()->text(), L"2022-04-15");
    // Empty notes add no child at all, not even an empty line list.
    EXPECT_TRUE(item_->notesList()->children().empty());
    // The date sits at the bottom right of the header.
    EXPECT_EQ(item_->dateLabel()->horizontalAlignment(), UIComponent::kAlignEnd);
    EXPECT_EQ(item_->dateLabel()->verticalAlignment(), UIComponent::kAlignEnd);
}

TEST_F(ReleaseInfoItemTest, EveryLineOfTheNotesIsAParagraphOrABulletPoint) {
    struct Case {
        const wchar_t* notes;
        std::vector<std::wstring> entries;
    };
    // Only a star followed by a space makes a bullet, so "*Bold" stays a paragraph with its star.
    // A line break ends a line rather than opening another: "One\n" gives one entry, "One\n\n"
    // gives two, the second empty, and an empty text gives none.
    const Case cases[] = {
        {L"Fixes:\n* Crash on load\n*Bold\n\nEnd",
         {L"label:Fixes:", L"bullet:Crash on load", L"label:*Bold", L"label:", L"label:End"}},
        {L"One\n", {L"label:One"}},
        {L"One\n\n", {L"label:One", L"label:"}},
        {L"\n", {L"label:"}},
        {L"* ", {L"bullet:"}},
        {L"", {}},
        // Notes written with CR LF breaks read as the same lines; a CR inside a line is kept.
        {L"Fixes:\r\n* Crash\r\n\r\nA\rB\r\n", {L"label:Fixes:", L"bullet:Crash", L"label:", L"label:A\rB"}},
    };
    // Each case needs a version of its own, because the item ignores a release whose version it
    // already shows and would keep the previous case's rows.
    std::uint32_t version = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.notes)));
        show(releaseOf(version++, 0, c.notes));
        EXPECT_EQ(entries(*item_), c.entries);
    }
}

TEST_F(ReleaseInfoItemTest, ABulletRowHasADotEightFromItsCorner) {
    show(releaseOf(1, 0, L"* Crash on load"));
    const auto row = shownEntries(*item_).at(0);
    const auto dot = row->children().at(0);
    EXPECT_EQ(dot->size(), (gfx::Size{5, 5}));
    EXPECT_EQ(dot->position(), (gfx::Point{8, 8}));
    EXPECT_EQ(dot->backgroundColor, dot->styles().value<styles::TextColor>());
    // The dot spans 8 to 13 across, so the text starts 7 to the right of it.
    EXPECT_FLOAT_EQ(row->children().at(1)->position().x, 20);
}

TEST_F(ReleaseInfoItemTest, APreviewStartsWithTheNoticeWhoseOnlyLinkMailsSupport) {
    std::vector<std::wstring> opened;
    // Replacing the opener records the address instead of handing it to the system; true reports
    // the link as opened.
    item_->openLink = [&](const std::wstring& url) {
        opened.push_back(url);
        return true;
    };
    show(releaseOf(0x30000, 0, L"New", true));
    // The notice is one child and the lazy list with all the note lines is the other.
    ASSERT_EQ(item_->notesList()->children().size(), 2u);
    const auto notice = boost::dynamic_pointer_cast<Label>(item_->notesList()->children()[0]);
    ASSERT_TRUE(notice);
    // text() keeps the mark-up, where the word before the bar is the id that linkClicked passes
    // on; displayText() is what is left once the mark-up is taken out.
    EXPECT_EQ(notice->text(),
              L"This is an update preview and has not been fully tested so there may be bugs.\n"
              L"If you find any please report them to [c=support|" +
                  std::wstring(supportEmailAddress()) + L"].");
    EXPECT_EQ(notice->displayText(),
              L"This is an update preview and has not been fully tested so there may be bugs.\n"
              L"If you find any please report them to " +
                  std::wstring(supportEmailAddress()) + L".");
    EXPECT_EQ(notice->backgroundColor, item_->styles().value<styles::AlertColor>());
    EXPECT_EQ(notice->margin().bottom, 10);

    // The signal is emitted by hand, first with an id the notice doesn't use, which must open
    // nothing.
    notice->linkClicked.emit(*notice, L"other");
    EXPECT_TRUE(opened.empty());
    notice->linkClicked.emit(*notice, L"support");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], previewBugReportUrl(0x30000, systemNameText()));
    // 0x30000 becomes 3.0.0 in the address, with its spaces percent-encoded.
    EXPECT_NE(opened[0].find(L"Preview%20Version%203.0.0%20-%20"), std::wstring::npos);
}

TEST_F(ReleaseInfoItemTest, NoticeOnlyForPreviews) {
    show(releaseOf(0x20000, 0, L"Stable"));
    EXPECT_EQ(entries(*item_), std::vector<std::wstring>{L"label:Stable"});
}

TEST_F(ReleaseInfoItemTest, AReleaseWithTheVersionAlreadyShownChangesNothing) {
    show(releaseOf(0x20000, 5, L"First"));
    // Day, notes and preview flag all differ here, yet the equal version alone makes the item keep
    // the first release: day 5, shown as 1970-01-06, and no notice.
    show(releaseOf(0x20000, 6, L"Second", true));
    EXPECT_EQ(item_->dateLabel()->text(), L"1970-01-06");
    EXPECT_EQ(entries(*item_), std::vector<std::wstring>{L"label:First"});
    EXPECT_FALSE(item_->release.preview);
}

TEST_F(ReleaseInfoItemTest, UnchosenBlocksAreDimmedAndTheChosenOneFollowsItsParent) {
    // The colours are read from the root because the item overrides them in its own styles while
    // it isn't selected.
    const gfx::Color alert = ui_->root()->styles().value<styles::AlertColor>();
    const gfx::Color text = ui_->root()->styles().value<styles::TextColor>();
    const gfx::Color foreground = ui_->root()->styles().value<styles::ForegroundColor>();
    // If these two were equal, the dimmed and the chosen text colour could not be told apart
    // below.
    ASSERT_NE(text, foreground);
    show(releaseOf(0x30000, 0, L"* Point", true));
    const auto notice = shownEntries(*item_).at(0);
    const auto dot = shownEntries(*item_).at(1)->children().at(0);

    // Checks both the item's styles and the widgets painted from them, so a style change that
    // never reaches the notice or the dot also fails.
    const auto expectLook = [&](gfx::Color alertColor, gfx::Color textColor) {
        EXPECT_EQ(item_->styles().value<styles::AlertColor>(), alertColor);
        EXPECT_EQ(item_->styles().value<styles::TextColor>(), textColor);
        EXPECT_EQ(notice->backgroundColor, alertColor);
        EXPECT_EQ(dot->backgroundColor, textColor);
    };
    // Dimming keeps red, green and blue and sets alpha to 0x20, about an eighth: 0xFFCC3300 would
    // become 0x20CC3300.
    const gfx::Color faint = (alert & 0x00FFFFFF) | 0x20000000;
    expectLook(faint, foreground);

    item_->setSelected(true);
    ui_->processPendingUpdates();
    expectLook(alert, text);

    item_->setSelected(false);
    ui_->processPendingUpdates();
    expectLook(faint, foreground);

    // Selecting again after dimming shows that the overrides are lifted each time, not just once.
    item_->setSelected(true);
    ui_->processPendingUpdates();
    expectLook(alert, text);
}

// Long notes build only the lines in view, and the notes are exactly as tall as one entry per line
// stacked in a list, row for row, mark-up and bullets included, at any width.
TEST_F(ReleaseInfoItemTest, LongNotesBuildOnlyWhatIsSeenAndAreAsTallAsOneEntryPerLine) {
    // The mix covers what can alter a row's height: wrapping text and bullets, mark-up, empty
    // lines, an empty bullet, and 250 letters without a space to break at.
    const std::wstring lines[] = {
        L"Fixes:",
        L"* Crash on load when the " + std::wstring(30, L'x') + L" preset folder holds more than one bank",
        L"*Bold without a space",
        L"",
        L"A [b|bold] word, a [c=support|link] and a [u|long underlined stretch that wraps over the end]",
        L"* [b|Bold] bullet",
        std::wstring(250, L'w'),
        L"* ",
    };
    std::wstring notes;
    for (int round = 0; round < 40; ++round)
        for (const std::wstring& line : lines)
            notes += line + L"\n";
    show(releaseOf(1, 0, notes));
    const auto lazy = boost::dynamic_pointer_cast<LazyLineList>(item_->notesList()->children().at(0));
    ASSERT_TRUE(lazy);
    // 40 rounds of 8 lines make 320 rows; the final line break adds none.
    EXPECT_EQ(lazy->rowCount(), 40 * std::size(lines));
    EXPECT_LT(lazy->builtRows().size(), 80u) << "only what the 800-high window shows is built";
    EXPECT_EQ(entries(*item_).at(1), L"bullet:Crash on load when the " + std::wstring(30, L'x') +
                                         L" preset folder holds more than one bank");

    const auto release = item_->release;
    NoteLineRows rows(release.notes);
    // The yardstick is an ordinary list with a real row for each line. It goes into the same notes
    // list as the lazy one, so both get the same width and styles.
    const auto reference = boost::make_shared<VListContainer>();
    reference->setHorizontalAlignment(UIComponent::kAlignFill);
    std::vector<UIComponent::Ptr> built;
    for (std::size_t i = 0; i < rows.count(); ++i) {
        built.push_back(rows.build(i));
        reference->addChild(built.back());
    }
    item_->notesList()->addChild(reference);
    for (const float width : {600.0f, 420.0f, 260.0f}) {
        ui_->root()->setFixedSize(width, 800);
        // A new width changes the wrapping and with it the heights, so several passes run before
        // sizes are compared.
        for (int pass = 0; pass < 4; ++pass)
            ui_->processPendingUpdates();
        // Heights are comparable only at equal widths, so a mismatch here ends the test.
        ASSERT_FLOAT_EQ(lazy->size().width, reference->size().width);
        EXPECT_FLOAT_EQ(lazy->size().height, reference->size().height) << width;
        // Comparing each row's top catches errors that cancel out in the total height.
        for (std::size_t i = 0; i < built.size(); ++i)
            EXPECT_FLOAT_EQ(lazy->rowTop(i), built[i]->position().y) << width << " line " << i;
    }
}

TEST(ReleaseInfoItemPicture, ChosenPreviewAboveADimmedRelease) {
    test::useTestFontSet();
    // Drops fonts loaded by earlier tests, so the picture is drawn with the set chosen above.
    Fonts::freeAll();
    initResourceFolder(gallery::defaultResourceFolder());
    const auto page = boost::make_shared<VListContainer>();
    page->setFixedWidth(560);
    page->setPadding(20);
    page->backgroundColor = 0xFF222222;
    const auto preview = boost::make_shared<ReleaseInfoItem>();
    preview->setRelease(
        releaseOf(0x30000, 19300, L"Version 3 preview.\n* A new engine\n* Faster loading", true));
    preview->setSelected(true);
    const auto stable = boost::make_shared<ReleaseInfoItem>();
    stable->setRelease(
        releaseOf(0x20000, 19097,
                  L"Version 2 introduces many new features.\n* Crash on load fixed\n* A long "
                  L"bullet point that wraps onto a second line because it says a great deal\n\nEnd"));
    page->addChild(preview);
    page->addChild(stable);
    const auto picture = gallery::renderPage(page);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->writePng("release_info_items.png"));
    EXPECT_EQ(picture->width(), 560);
    freeResources();
    Images::freeAll();
    Fonts::freeAll();
}

TEST(ReleaseInfoItemPicture, StyledWordsAtALinesEndMoveWholeToTheNextLine) {
    test::useTestFontSet();
    Fonts::freeAll();
    initResourceFolder(gallery::defaultResourceFolder());
    // No word here is wider than a line, so every line but a paragraph's first follows a space.
    const Release release =
        releaseOf(0x30000, 19300,
                  L"Presets made with an older version now load faster, as the [c=notes|changelog] says, "
                  L"and [b|sound] the same as before.\n"
                  L"* The filter keeps its level when the host automates its [b|reso]nance quickly and no "
                  L"longer [c=more|jumps].\n",
                  true);
    // Returns the item along with its page, since the width sweep needs its rows while the
    // pictures need only the page.
    const auto itemOfWidth = [&](int width) {
        const auto page = boost::make_shared<VListContainer>();
        page->setFixedWidth(float(width));
        page->backgroundColor = 0xFF222222;
        const auto item = boost::make_shared<ReleaseInfoItem>();
        item->setRelease(release);
        item->setSelected(true);
        page->addChild(item);
        return std::make_pair(page, item);
    };
    // Every width of a range, so a line's end passes through each character of the styled words.
    for (int width = 300; width <= 520; ++width) {
        const auto ui = boost::make_shared<UI>();
        const auto [page, item] = itemOfWidth(width);
        // At a height of 1000 the few rows are all in view and therefore built, which the count of
        // three labels below relies on: notice, paragraph, bullet.
        ui->root()->setFixedSize(float(width), 1000);
        ui->root()->addChild(page);
        ui->processPendingUpdates();
        std::vector<boost::shared_ptr<Label>> labels;
        for (const auto& entry : shownEntries(*item)) {
            auto label = boost::dynamic_pointer_cast<Label>(entry);
            if (!label && entry->children().size() == 2)
                label = boost::dynamic_pointer_cast<Label>(entry->children()[1]);
            ASSERT_TRUE(label) << width;
            labels.push_back(label);
        }
        ASSERT_EQ(labels.size(), 3u) << width;
        for (const auto& label : labels) {
            const std::wstring& shown = label->displayText();
            for (const LabelLine& line : label->lines()) {
                // A label's first line has no character before it, so looking one back would leave
                // the string.
                if (line.start == 0)
                    continue;
                // Line starts index the displayed text, without mark-up. "[b|reso]nance" is shown
                // as "resonance", so a line starting at "nance" has an "o" before it and fails,
                // although the style changes there.
                const auto at = std::size_t(line.start);
                EXPECT_TRUE(shown[at - 1] == L' ' || shown[at - 1] == L'\n')
                    << "width " << width << ": a line starts inside a word at \""
                    << wideToUtf8(shown.substr(at, shown.find_first_of(L" \n", at) - at)) << "\"";
            }
        }
    }
    // These two pictures are for looking at; only that they render and can be written is checked.
    for (const int width : {340, 470}) {
        const auto picture = gallery::renderPage(itemOfWidth(width).first);
        ASSERT_TRUE(picture);
        ASSERT_TRUE(picture->writePng(("release_notes_words_" + std::to_string(width) + ".png").c_str()));
    }
    freeResources();
    Images::freeAll();
    Fonts::freeAll();
}

}  // namespace
}  // namespace qm

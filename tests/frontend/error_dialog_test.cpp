/*
 * Drives the error dialog through a real UI tree, with a fake clock, an in-memory clipboard and
 * the test fonts. Tests put a dialog under the root, directly or in a PopupHost, run frames with
 * step() so that layout and animations take effect, find widgets by their text and click them.
 * They check literal text, folding details, scrolling, staying inside the window and copying the
 * report. One test also renders the UI to a raster image and looks at the pixels beside and under
 * the scrollbars.
 */
#include "frontend/error_dialog.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/support_email_address.h"
#include "tests/frontend/controller_fixture.h"
#include "tests/frontend/ui_clicks.h"
#include "tests/support/fake_millis_clock.h"
#include "tests/support/test_fonts.h"
#include "ui/core/clipboard.h"
#include "ui/core/in_memory_clipboard.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/expand_container.h"
#include "ui/widgets/popup_host.h"
#include "ui/widgets/primary_button_style.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/v_scrollbar.h"

namespace qm {
namespace {

using test::findText;

// Shared edges count as inside, but an empty inner rectangle does not, so a widget that has no
// size yet cannot pass.
bool inside(const gfx::Rect& inner, const gfx::Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom && !inner.isEmpty();
}

// The clipboard backend is shared state outside the fixture: the constructor swaps in the
// in-memory one and keeps what was there, and the destructor puts it back so that later tests are
// not affected.
class ErrorDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::useTestFontSet(); }

    ErrorDialogTest() {
        ui->root()->setFixedSize(1000, 700);
        previousClipboard = setClipboardBackend(clipboard);
    }
    ~ErrorDialogTest() override { setClipboardBackend(previousClipboard); }

    // The zero-length step lays the dialog out, so its widgets have positions to click before the
    // caller uses it.
    boost::shared_ptr<ErrorDialog> show(const Error& error, bool fatal) {
        auto dialog = boost::make_shared<ErrorDialog>(error, fatal);
        ui->root()->addChild(dialog);
        step(0);
        return dialog;
    }
    // The clock moves first so that the frame sees the new time. frame() takes seconds, so
    // step(300) advances the clock by 300 ms and passes 0.3. Updates still pending after the frame
    // are then processed. step(0) runs a frame without moving time.
    void step(std::int64_t ms) {
        clock.advance(ms);
        ui->frame(float(ms) * 0.001f);
        ui->processPendingUpdates();
    }
    // Puts something that looks like markup into the message, an entry's value and the cause, so a
    // label that parsed it would lose the brackets.
    static Error bracketed() {
        Error error(L"Could not read [b|bold] file", {{L"Path", L"/tmp/[c=x|link]"}});
        error.setCause(Error(L"Inner [u|cause]"));
        return error;
    }

    test::FakeMillisClock clock;
    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
    std::shared_ptr<InMemoryClipboard> clipboard = std::make_shared<InMemoryClipboard>();
    std::shared_ptr<ClipboardBackend> previousClipboard;
};

TEST_F(ErrorDialogTest, ShowsTheErrorsTextsLiterallyWithTheSupportHint) {
    const Error error = bracketed();
    const ErrorDescription description = error.userDescription();
    const auto dialog = show(error, false);
    EXPECT_TRUE(findText(dialog, L"Something went wrong."));
    const auto message = boost::dynamic_pointer_cast<Label>(findText(dialog, description.message));
    ASSERT_TRUE(message) << "message label";
    EXPECT_FALSE(message->markupEnabled());
    EXPECT_NE(message->displayText().find(L"[b|bold]"), std::wstring::npos);
    const auto details = boost::dynamic_pointer_cast<Label>(findText(dialog, description.details));
    ASSERT_TRUE(details) << "details label";
    EXPECT_FALSE(details->markupEnabled());
    EXPECT_NE(details->displayText().find(L"[c=x|link]"), std::wstring::npos);
    EXPECT_TRUE(
        findText(dialog, L"If the problem persists, please contact " + std::wstring(supportEmailAddress())));
    EXPECT_EQ(dialog->backgroundColor, 0xff000000u);
}

TEST_F(ErrorDialogTest, OnlyANonFatalDialogHasAnOkButtonThatRemovesIt) {
    const auto fatal = show(Error(L"fatal"), true);
    EXPECT_FALSE(findText(fatal, L"Ok"));
    EXPECT_TRUE(findText(fatal, L"Copy error message to clipboard"));
    fatal->removeFromParent();

    const auto dialog = show(Error(L"not fatal"), false);
    const auto ok = boost::dynamic_pointer_cast<TextButton>(findText(dialog, L"Ok"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->styles().value<TextButton::BackgroundColor>(), 0xff4cbf4au);
    EXPECT_EQ(ok->fixedSize().height, 36);
    test::clickCentre(*ui, *ok);
    EXPECT_FALSE(dialog->parent());
}

TEST_F(ErrorDialogTest, TheToggleUnfoldsTheDetailsAndSaysWhatTheNextClickDoes) {
    const auto dialog = show(bracketed(), false);
    const auto toggle = boost::dynamic_pointer_cast<TextButton>(findText(dialog, L"Show details"));
    ASSERT_TRUE(toggle);
    const auto details =
        boost::dynamic_pointer_cast<Label>(findText(dialog, bracketed().userDescription().details));
    ASSERT_TRUE(details);
    boost::shared_ptr<ExpandContainer> area;
    // Climbs from the details label to the nearest ExpandContainer around it. If there is none the
    // loop ends with area null, which the assertion catches.
    for (auto at = details->parent(); at && !area; at = at->parent())
        area = boost::dynamic_pointer_cast<ExpandContainer>(at);
    ASSERT_TRUE(area);
    EXPECT_FALSE(area->isExpanded()) << "opens folded";

    test::clickCentre(*ui, *toggle);
    EXPECT_EQ(toggle->text(), L"Hide details");
    EXPECT_TRUE(area->isExpanded());
    step(100);  // half way, then back from there
    test::clickCentre(*ui, *toggle);
    EXPECT_EQ(toggle->text(), L"Show details");
    // isExpanded() gives the state being headed for, fraction() how far the animation has got.
    // After the second click at 100 ms the first is false at once while the second is still above
    // 0, until 300 ms more bring it to 0.
    EXPECT_FALSE(area->isExpanded());
    EXPECT_GT(area->fraction(), 0.f);
    step(300);
    EXPECT_EQ(area->fraction(), 0.f);
}

TEST_F(ErrorDialogTest, DetailsGrowUpTo200HighThenScrollWithTheBarOnTheRight) {
    struct Case {
        const char* name;
        int detailLines;
        bool scrolls;
    };
    // Two entry lines stay under the height limit and sixty go over it, so the scroller is seen
    // both at its content's height and at kMaxDetailsHeight.
    for (const Case c : {Case{"short", 2, false}, Case{"long", 60, true}}) {
        SCOPED_TRACE(c.name);
        Error::Entries entries;
        for (int line = 0; line < c.detailLines; ++line)
            entries.emplace_back(L"Detail " + std::to_wstring(line), L"value");
        const Error error(L"problem", entries);
        const auto dialog = show(error, false);
        test::clickCentre(*ui, *findText(dialog, L"Show details"));
        step(300);
        const auto label = findText(dialog, error.userDescription().details);
        ASSERT_TRUE(label);
        boost::shared_ptr<Scroller> scroller;
        for (auto at = label->parent(); at && !scroller; at = at->parent())
            scroller = boost::dynamic_pointer_cast<Scroller>(at);
        ASSERT_TRUE(scroller);
        const float contentHeight = scroller->content()->size().height;
        if (c.scrolls) {
            EXPECT_EQ(scroller->size().height, ErrorDialog::kMaxDetailsHeight);
            EXPECT_GT(contentHeight, ErrorDialog::kMaxDetailsHeight);
        } else {
            EXPECT_EQ(scroller->size().height, contentHeight);
            EXPECT_LT(contentHeight, ErrorDialog::kMaxDetailsHeight);
        }
        boost::shared_ptr<VScrollbar> bar;
        for (const auto& child : scroller->children())
            bar = bar ? bar : boost::dynamic_pointer_cast<VScrollbar>(child);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->bounds().right, scroller->size().width);
        dialog->removeFromParent();
    }
}

// A path of 2,000 characters in the message and the details, at the smallest and the largest window,
// details folded and unfolded: the dialog stays inside the window, the message wraps after its words
// and then inside the path, and "Ok" is clicked inside the window.
TEST_F(ErrorDialogTest, ALongPathKeepsTheDialogAndOkInsideTheWindow) {
    std::wstring path;
    // Segments differ because each ends in the length so far: the first adds 100 characters ending
    // in -0, the second 102 ending in -100. The loop runs until the path has at least 2000
    // characters and resize() cuts it to exactly that. It holds no space, so wrapping has to break
    // it within the word.
    while (path.size() < 2000)
        path += L"/" + std::wstring(97, L'f') + L"-" + std::to_wstring(path.size());
    path.resize(2000);
    const Error error(L"Could not open the file " + path, {{L"Path", path}});
    const std::wstring message = error.userDescription().message;
    // The first-line check further down relies on this wording, so a changed message stops the
    // test here.
    ASSERT_EQ(message.rfind(L"Could not open the file /", 0), 0u) << "the message leads with the words";

    struct Case {
        float width;
        float height;
        bool unfolded;
    };
    for (const Case c :
         {Case{1000, 400, false}, Case{1000, 400, true}, Case{1920, 1200, false}, Case{1920, 1200, true}}) {
        SCOPED_TRACE(std::to_string(int(c.width)) + " x " + std::to_string(int(c.height)) +
                     (c.unfolded ? ", details unfolded" : ""));
        ui->root()->setFixedSize(c.width, c.height);
        auto dialog = boost::make_shared<ErrorDialog>(error, false);
        const auto host = PopupHost::show(ui->root(), dialog, 0, 0x80000000);
        step(0);
        if (c.unfolded) {
            test::clickCentre(*ui, *findText(dialog, L"Show details"));
            step(300);
        }
        step(0);
        const gfx::Rect window = gfx::Rect::makeWH(c.width, c.height);
        const gfx::Rect at = dialog->windowRect();
        EXPECT_TRUE(inside(at, window)) << at.left << "," << at.top << " " << at.right << "," << at.bottom;

        const auto label = boost::dynamic_pointer_cast<Label>(findText(dialog, message));
        ASSERT_TRUE(label);
        EXPECT_LE(label->textWidth(), ErrorDialog::kMessageWidth);
        // The checks below read the line at index 1, so it has to exist.
        ASSERT_GT(label->lineCount(), 2);
        // The words go whole on the first line; the path, one word, is cut where the width ends.
        EXPECT_EQ(label->displayText().substr(0, std::size_t(label->lines()[1].start)),
                  L"Could not open the file ");
        // Both bounds matter: a line of a few characters would mean the path was broken too early,
        // and 200 or more that it ran on past the width.
        EXPECT_GT(label->lineLength(1), 10);
        EXPECT_LT(label->lineLength(1), 200) << "the path is cut, not left on one line";

        const auto ok = boost::dynamic_pointer_cast<TextButton>(findText(dialog, L"Ok"));
        ASSERT_TRUE(ok);
        const gfx::Rect okAt = ok->windowRect();
        EXPECT_TRUE(inside(okAt, window)) << okAt.left << "," << okAt.top;
        EXPECT_TRUE(inside(okAt, at));
        test::clickCentre(*ui, *ok);
        EXPECT_FALSE(dialog->parent()) << "Ok closed it";
        EXPECT_TRUE(host->isClosed());
        step(1000);
    }
}

// A dialog too high for a short window scrolls and keeps the margin to the host's edges, above and
// below alike.
TEST_F(ErrorDialogTest, InAShortWindowTheDialogKeepsTheMarginAboveAndBelow) {
    std::wstring message = L"Could not install Synth.";
    for (int i = 0; i < 40; ++i)
        message += L"\nline " + std::to_wstring(i) + L" of a long report";
    const Error error(message);
    for (const float height : {400.0f, 300.0f, 250.0f}) {
        SCOPED_TRACE(height);
        ui->root()->setFixedSize(1000, height);
        auto dialog = boost::make_shared<ErrorDialog>(error, false);
        PopupHost::show(ui->root(), dialog, 0, 0x80000000);
        step(0);
        step(0);
        const gfx::Rect at = dialog->windowRect();
        // Half a unit of slack absorbs rounding of the position: at height 300 the bottom may
        // reach 300.5 minus the margin.
        EXPECT_GE(at.top, ErrorDialog::kHostMargin - 0.5f);
        EXPECT_LE(at.bottom, height - ErrorDialog::kHostMargin + 0.5f);
        EXPECT_GT(dialog->body()->content()->size().height, dialog->body()->size().height)
            << "too high for the window, the body scrolls";
        test::clickCentre(*ui, *findText(dialog, L"Ok"));
        // A dialog that stayed open would still sit in the root during the next height's checks,
        // so the test stops here.
        ASSERT_FALSE(dialog->parent());
        step(1000);
    }
}

// A scroller whose content is longer than its view, its bar, and the part of it in view.
struct ScrollingPart {
    boost::shared_ptr<Scroller> scroller;
    boost::shared_ptr<VScrollbar> bar;
    gfx::Rect shown;
};

// The dialog's scrolling parts in view, folded details left out.
std::vector<ScrollingPart> scrollingParts(const UIComponent::Ptr& from, gfx::Rect shown) {
    std::vector<ScrollingPart> found;
    // A folded area ends the walk here, so scrollers inside it are not reported.
    if (const auto area = boost::dynamic_pointer_cast<ExpandContainer>(from); area && !area->isExpanded())
        return found;
    if (const auto scroller = boost::dynamic_pointer_cast<Scroller>(from)) {
        // intersect() narrows shown in place and fails when nothing overlaps. As shown is a copy,
        // the narrowing reaches this scroller's descendants but not its siblings, and a nested
        // scroller ends up with the part visible through the scrollers around it.
        if (!shown.intersect(scroller->windowRect()))
            return found;
        // A scroller whose content fits is not listed itself, but its children are still searched.
        // An enclosing scroller is added before those within it.
        if (scroller->content()->size().height > scroller->size().height) {
            for (const auto& child : scroller->children()) {
                if (const auto bar = boost::dynamic_pointer_cast<VScrollbar>(child))
                    found.push_back({scroller, bar, shown});
            }
        }
    }
    for (const auto& child : from->children()) {
        for (auto& part : scrollingParts(child, shown))
            found.push_back(std::move(part));
    }
    return found;
}

// Whether a pixel is the white text's ink rather than the black dialog or the bar's dim thumb.
bool isInk(gfx::Color color) {
    return ((color >> 16) & 0xff) >= 0x60 || ((color >> 8) & 0xff) >= 0x60 || (color & 0xff) >= 0x60;
}

// Text that scrolls, drawn: the body of a long message in a low window, and at the largest window the
// body and the unfolded details alike. The rows come up to each bar, and no glyph lies under it.
TEST_F(ErrorDialogTest, ScrollingTextIsDrawnBesideItsBarNeverUnderIt) {
    // The bundle's own fonts and pictures, as the window draws them, whichever test ran before.
    const test::TestResources resources;
    // Rows as wide as the message, a word longer than a row, and enough of them to scroll.
    std::wstring message = L"The settings file is damaged.";
    for (int line = 0; line < 120; ++line)
        message += L"\nline " + std::to_wstring(line) + L" " + std::wstring(70, L'W') + L" [b|kept]";
    Error::Entries entries;
    for (int line = 0; line < 40; ++line)
        entries.emplace_back(L"Preset " + std::to_wstring(line), std::wstring(300, L'M'));
    const Error error(message, entries);

    struct Case {
        float width;
        float height;
        bool unfolded;
        // How many scrolling parts have to be found: the body alone with the details folded, the
        // body and the details when unfolded.
        std::size_t scrolling;
    };
    for (const Case c : {Case{1000, 400, false, 1}, Case{1920, 1200, true, 2}}) {
        const std::string name =
            "error_dialog_" + std::to_string(int(c.width)) + "x" + std::to_string(int(c.height));
        SCOPED_TRACE(name);
        ui->root()->setFixedSize(c.width, c.height);
        const auto dialog = boost::make_shared<ErrorDialog>(error, false);
        PopupHost::show(ui->root(), dialog, 0, 0x80000000);
        // Faded in.
        step(300);
        if (c.unfolded) {
            // The toggle and the details come after the message.
            dialog->body()->setScrollOffset(false, -1e9f);
            step(0);
            test::clickCentre(*ui, *findText(dialog, L"Show details"));
            step(300);
            // Unfolding made the content longer, so the body is scrolled again to its new end; the
            // huge negative offset lies past any length used here.
            dialog->body()->setScrollOffset(false, -1e9f);
        }
        for (int pass = 0; pass < 4; ++pass)
            step(0);

        const gfx::ISize pixels = ui->pixelSize();
        const auto surface = gfx::RasterSurface::make(pixels);
        ASSERT_TRUE(surface);
        ui->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(pixels.width, pixels.height)));
        const auto picture = surface->makeImageSnapshot();
        ASSERT_TRUE(picture);
        // Writes the picture to the working directory, for example as error_dialog_1000x400.png,
        // before the pixel checks run, so it is there to look at when they fail.
        ASSERT_TRUE(picture->writePng((name + ".png").c_str()));

        const auto parts = scrollingParts(dialog, gfx::Rect::makeWH(c.width, c.height));
        // Without the exact count, a walk that found nothing would skip the pixel checks and pass.
        ASSERT_EQ(parts.size(), c.scrolling);
        for (const auto& [scroller, bar, view] : parts) {
            ASSERT_TRUE(bar->thumb()->isVisible());
            const gfx::Rect under = bar->windowRect();
            ASSERT_FLOAT_EQ(under.right, scroller->windowRect().right) << "the bar lies along the right edge";
            int inkUnder = 0;
            int rowsInkBeside = 0;
            for (int y = int(std::ceil(view.top)); y < int(view.bottom); ++y) {
                // Columns are rounded outwards to take in partly covered pixels: a bar from 980.5
                // to 992.5 is checked in columns 980 to 992.
                for (int x = int(std::floor(under.left)); x < int(std::ceil(under.right)); ++x)
                    inkUnder += isInk(picture->colorAt(x, y)) ? 1 : 0;
                bool beside = false;
                for (int x = int(under.left) - 40; x < int(under.left) && !beside; ++x)
                    beside = isInk(picture->colorAt(x, y));
                rowsInkBeside += beside ? 1 : 0;
            }
            EXPECT_EQ(inkUnder, 0) << "text drawn under the bar at x " << under.left << ".." << under.right;
            // Guards against passing because no text was drawn near the bar: more than one row in
            // eight must have ink within the 40 columns to its left. For a view 400 high that is
            // at least 51 rows.
            EXPECT_GT(rowsInkBeside, int(view.height() / 8)) << "the rows come up to the bar";
        }
        dialog->removeFromParent();
        step(1000);
    }
}

TEST_F(ErrorDialogTest, TheCopyLinkPutsTheReportOnTheClipboardWhereItStaysAfterOk) {
    const Error error = bracketed();
    const auto dialog = show(error, false);
    test::clickCentre(*ui, *findText(dialog, L"Copy error message to clipboard"));
    EXPECT_EQ(clipboard->text(), error.userDescription().report);
    EXPECT_EQ(dialog->parent(), ui->root()) << "the dialog stays";
    test::clickCentre(*ui, *findText(dialog, L"Ok"));
    // The text is held by the clipboard backend, so closing the dialog must not clear it.
    EXPECT_EQ(clipboard->text(), error.userDescription().report);
}

}  // namespace
}  // namespace qm

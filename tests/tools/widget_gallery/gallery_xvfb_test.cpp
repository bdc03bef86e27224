// The whole widget gallery in one window on a private X server, used as a person would through XTest:
// typing into an edit box, selecting, Ctrl+C and Ctrl+V through the desktop clipboard, wheel and
// thumb scrolling, and Tab through every focusable widget. The screen is saved as gallery-e2e.png.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include "platform/linux/window/sdl_clipboard.h"
#include "platform/linux/window/ui_window_sdl.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/resource.h"
#include "tests/support/test_fonts.h"
#include "tests/support/xtest_input.h"
#include "tests/support/xvfb_display.h"
#include "tools/widget_gallery/gallery_page.h"
#include "ui/core/clipboard.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/image.h"
#include "ui/widgets/edit_box.h"
#include "ui/widgets/folder_browse_box.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/v_list_container.h"
#include "ui/widgets/v_scrollbar.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Adds the component before its children and follows each child to its leaves before the next, so
// the "first match" picks made from the list follow tree order.
void collect(const UIComponent::Ptr& at, std::vector<UIComponent::Ptr>& out) {
    out.push_back(at);
    for (const UIComponent::Ptr& child : at->children()) {
        collect(child, out);
    }
}

// The walk starts at the component itself and ends at the null parent above the root, so the
// folder field counts as inside itself along with everything it contains.
bool insideFolderField(const UIComponent::Ptr& component) {
    for (UIComponent::Ptr at = component; at; at = at->parent()) {
        if (boost::dynamic_pointer_cast<FolderBrowseBox>(at)) {
            return true;
        }
    }
    return false;
}

gfx::Point centre(const gfx::Rect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(GalleryXvfb, TypingSelectingTheClipboardScrollingAndTabThroughEveryWidget) {
    test::useTestFontSet();
    Fonts::freeAll();
    initResourceFolder(gallery::defaultResourceFolder());

    // The pages in two columns.
    std::vector<UIComponent::Ptr> pages;
    for (const gallery::GalleryPage& page : gallery::galleryPages()) {
        pages.push_back(page.build());
    }
    auto gallery = boost::make_shared<HListContainer>();
    gallery->setSpacing(8);
    gallery->backgroundColor = 0xFF101214;
    // Rounded up, so the first column takes the odd page: five pages give half = 3, with pages 0
    // to 2 in the first column and 3 to 4 in the second, where std::min stops the loop at the end
    // of the vector.
    const std::size_t half = (pages.size() + 1) / 2;
    for (std::size_t column = 0; column < 2; ++column) {
        auto list = boost::make_shared<VListContainer>();
        list->setSpacing(8);
        for (std::size_t i = column * half; i < std::min(pages.size(), (column + 1) * half); ++i) {
            list->addChild(pages[i]);
        }
        gallery->addChild(list);
    }
    auto ui = boost::make_shared<UI>();
    ui->root()->setTabScope(true);
    ui->root()->addChild(gallery);
    // The gallery's size is read only after this pass has laid it out. Fixing the root to that
    // size asks for another layout, hence the second pass.
    ui->processPendingUpdates();
    ui->root()->setFixedSize(gallery->size());
    ui->processPendingUpdates();

    // A screen with room for the whole gallery.
    test::XvfbDisplay xvfb(std::max(1280, int(gallery->size().width) + 64),
                           std::max(800, int(gallery->size().height) + 64));
    // Both variables must be in place before the window is created, because SDL takes its video
    // driver and display from the environment. The final 1 overwrites values inherited from the
    // desktop session.
    setenv("DISPLAY", xvfb.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    // The widgets the run uses.
    std::vector<UIComponent::Ptr> all;
    collect(ui->root(), all);
    boost::shared_ptr<EditBox> single;
    boost::shared_ptr<EditBox> multi;
    boost::shared_ptr<VScrollbar> bar;
    std::set<UIComponent*> focusable;
    for (const UIComponent::Ptr& c : all) {
        // Edit boxes that belong to a folder field are passed over, so the typing goes to a plain
        // box. The first box of each kind wins, and vertical multi-line boxes are skipped.
        if (auto box = boost::dynamic_pointer_cast<EditBox>(c); box && !insideFolderField(c)) {
            if (!box->multiline() && !single) {
                single = box;
            } else if (box->multiline() && !box->vertical() && !multi) {
                multi = box;
            }
        }
        // A minimum offset below 0 means the content is longer than its view. A bar whose list
        // fits could not move, and the wheel and drag waits would run out.
        if (auto candidate = boost::dynamic_pointer_cast<VScrollbar>(c);
            candidate && !bar && candidate->scroller() && candidate->scroller()->minOffset() < 0) {
            bar = candidate;
        }
        // These are the stops the Tab run has to make. The raw pointers serve only as identities;
        // the vector of shared pointers keeps the components alive.
        if (c->isFocusable() && c->tabIndex() != -1 && c->isShown()) {
            focusable.insert(c.get());
        }
    }
    ASSERT_TRUE(single && multi && bar);
    const boost::shared_ptr<Scroller> scroller = bar->scroller();
    // The scroll position is read as the content's top margin: it falls as the list scrolls down
    // and rises again towards 0 on the way back.
    const auto offset = [&] { return scroller->content()->margin().top; };

    // The desktop clipboard, as the program's entry installs it.
    const std::shared_ptr<ClipboardBackend> previousClipboard =
        setClipboardBackend(std::make_shared<SdlClipboard>());
    auto window = makeUIWindowSdl();
    window->create(UIWindow::Normal, UIWindow::NoFlags, nullptr, ui);
    ASSERT_TRUE(window->setTitle(L"widget gallery"));
    window->setOrigin({0, 0});
    ASSERT_TRUE(window->bringToFront());
    // Keys sent through XTest go to whichever window has the focus, so no input is sent before
    // this one has it.
    ASSERT_TRUE(runEventLoopUntil([&] { return ui->hasKeyFocus(); }, 30s));

    test::XTestInput input(xvfb.name());
    const auto at = [&](gfx::Point p) {
        const gfx::Point screen = window->toScreen(p);
        input.moveTo(int(screen.x), int(screen.y));
    };

    // Typing at the end of the single-line box, then Shift+Home and Ctrl+C.
    const gfx::Rect singleRect = single->windowRect();
    // A click 6 units inside the right edge lands beyond the text, which puts the caret at its
    // end: 10, the length of "Reed Synth". The four characters typed next make the 14 expected as
    // the selection's end.
    at({singleRect.right - 6, centre(singleRect).y});
    input.click(1);
    ASSERT_TRUE(runEventLoopUntil([&] { return ui->focused() == single && single->caret() == 10; }, 30s));
    input.typeText(" one");
    ASSERT_TRUE(runEventLoopUntil([&] { return single->text() == L"Reed Synth one"; }, 30s))
        << std::string(single->text().begin(), single->text().end());
    input.pressKey("Home", {"Shift_L"});
    ASSERT_TRUE(runEventLoopUntil([&] { return single->selectionStart() == 0; }, 30s));
    EXPECT_EQ(single->selectionEnd(), 14);
    input.pressKey("c", {"Control_L"});
    // This reads through the installed SDL backend and polls, since the copy happens only once the
    // window has handled the key press.
    ASSERT_TRUE(runEventLoopUntil([&] { return getClipboardText() == L"Reed Synth one"; }, 30s));

    // Ctrl+A and Ctrl+V in the multi-line box replace its text with the clipboard's.
    at(centre(multi->windowRect()));
    input.click(1);
    ASSERT_TRUE(runEventLoopUntil([&] { return ui->focused() == multi; }, 30s));
    input.pressKey("a", {"Control_L"});
    input.pressKey("v", {"Control_L"});
    // Only the final text is checked. Had Ctrl+A not selected everything, old text would remain
    // around the pasted words and the comparison would never hold.
    ASSERT_TRUE(runEventLoopUntil([&] { return multi->text() == L"Reed Synth one"; }, 30s));

    // A wheel notch over the scrolled list, then a drag of its bar's thumb back up.
    const float before = offset();
    at(centre(scroller->windowRect()));
    // X reports a wheel notch downwards as a click of button 5.
    input.click(5);
    ASSERT_TRUE(runEventLoopUntil([&] { return offset() < before; }, 30s));
    // Waits until the scroller has no tick left to run, so the offset and the thumb's rectangle
    // read next are settled ones.
    ASSERT_TRUE(runEventLoopUntil([&] { return !scroller->tickPending(); }, 30s));
    const float wheeled = offset();
    const gfx::Point thumb = centre(bar->thumb()->windowRect());
    at(thumb);
    input.press(1);
    // Four moves of 10 units drag the thumb up by 40 in all. Handling events after each one lets
    // the bar follow a drag rather than see a single jump.
    for (int step = 1; step <= 4; ++step) {
        at({thumb.x, thumb.y - 10.0f * float(step)});
        runPendingEvents();
    }
    input.release(1);
    ASSERT_TRUE(runEventLoopUntil([&] { return offset() > wheeled; }, 30s));

    // Tab visits every focusable widget of the gallery.
    std::set<UIComponent*> visited;
    // One press more than there are widgets does no harm, because the set absorbs repeats. A stop
    // outside the expected set, even a null focus, makes the final comparison fail.
    for (std::size_t i = 0; i < focusable.size() + 1; ++i) {
        const UIComponent::Ptr previous = ui->focused();
        input.pressKey("Tab");
        // The next Tab waits for the focus to move, so no stop is passed before it is recorded.
        ASSERT_TRUE(runEventLoopUntil([&] { return ui->focused() != previous; }, 30s)) << i;
        visited.insert(ui->focused().get());
    }
    EXPECT_EQ(visited, focusable);

    // The screen shows the back buffer once the last frame has been copied.
    const gfx::Point origin = window->toScreen({0, 0});
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> shown;
    const auto matches = [&] {
        std::vector<std::uint32_t> expected = window->backBufferPixels(&width, &height);
        // Without a size there is nothing to compare, and two empty pixel lists would count as a
        // match.
        if (width <= 0 || height <= 0) {
            return false;
        }
        for (std::uint32_t& pixel : expected) {
            // Alpha is forced to opaque so that only colour is compared: 0x80102030 becomes
            // 0xFF102030.
            pixel = 0xFF000000u | (pixel & 0x00FFFFFFu);
        }
        shown = input.capture(int(origin.x), int(origin.y), width, height);
        return shown == expected;
    };
    // Each poll reads the back buffer and captures the screen again. The pixels of the matching
    // attempt stay in shown and become the saved picture.
    ASSERT_TRUE(runEventLoopUntil(matches, 30s));
    const auto picture = gfx::Image::makeFromPixels(width, height, shown.data(), std::size_t(width) * 4);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->writePng("gallery-e2e.png"));

    window->close();
    setClipboardBackend(previousClipboard);
    freeResources();
    Images::freeAll();
    Fonts::freeAll();
}

}  // namespace
}  // namespace qm

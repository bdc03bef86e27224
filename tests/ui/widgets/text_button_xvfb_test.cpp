// Buttons in a real window on a private X server, driven by XTest as a person would: the pointer
// hovers and presses one, Tab moves the focus to the next and Return clicks it. Each step's screen is
// saved (button-hover.png, button-press.png, button-focus.png).
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "platform/linux/window/ui_window_sdl.h"
#include "sdk/src/common/util/event_loop.h"
#include "tests/support/test_fonts.h"
#include "tests/support/xtest_input.h"
#include "tests/support/xvfb_display.h"
#include "ui/core/fonts.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/image.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_styles.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// The four colours differ, so a single captured pixel tells which state is on screen. Each has
// alpha 0xFF because the whole 32-bit value is compared with what the capture returns.
constexpr gfx::Color kPage = 0xFF202428;
constexpr gfx::Color kRest = 0xFF30363C;
constexpr gfx::Color kHovered = 0xFF3E4A58;
constexpr gfx::Color kPressed = 0xFF14181C;

// Builds a button whose rest, hovered and pressed backgrounds are set explicitly, so the pixel
// checks do not depend on defaults. It must be focusable for Tab to reach it. The padding leaves a
// band free of caption text, which is where the background is sampled.
boost::shared_ptr<TextButton> button(const std::wstring& text, float x) {
    auto made = boost::make_shared<TextButton>();
    made->setStyle<styles::TextColor>(0xFFE8E8E8);
    made->setStyle<styles::TextColorHover>(0xFFFFC857);
    made->setStyle<TextButton::BackgroundColor>(kRest);
    made->setStyle<TextButton::HoveredBackgroundColor>(kHovered);
    made->setStyle<TextButton::ClickedBackgroundColor>(kPressed);
    made->setFocusableWhenEnabled(true);
    made->setPadding(8, 16, 8, 16);
    made->setText(text);
    made->anchorTopLeft(x, 40);
    return made;
}

// Copies the two event fields that a click handler sees, so they can be checked after the handler
// has returned and the event is gone.
struct Click {
    std::int32_t kind;
    std::int32_t source;
};

TEST(TextButtonXvfb, HoverPressAndTabThenReturnClickAsAPersonWould) {
    test::XvfbDisplay xvfb;
    // Both variables have to be set before the window is made, because SDL picks its video driver
    // and display from the environment. The last argument replaces any value inherited from the
    // caller.
    setenv("DISPLAY", xvfb.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    test::useTestFontSet();
    const test::TestResources resources;
    Fonts::freeAll();
    const auto token = boost::make_shared<const int>(0);

    auto ui = boost::make_shared<UI>();
    auto root = ui->root();
    root->setFixedSize(300, 120);
    root->backgroundColor = kPage;
    root->applyStyles(bodyTextStyle);
    root->setTabScope(true);
    auto first = button(L"Install", 20);
    auto second = button(L"Cancel", 160);
    root->addChild(first);
    root->addChild(second);
    // The handlers below hold these vectors by reference and run from inside the event loop, so
    // the counts only change while runEventLoopUntil is pumping.
    std::vector<Click> firstClicks;
    std::vector<Click> secondClicks;
    first->clicked.connect(token, [&](UIComponent&, MouseEvent& e) {
        firstClicks.push_back({e.kind(), e.pointerSource()});
    });
    second->clicked.connect(token, [&](UIComponent&, MouseEvent& e) {
        secondClicks.push_back({e.kind(), e.pointerSource()});
    });

    auto window = makeUIWindowSdl();
    window->create(UIWindow::Normal, UIWindow::NoFlags, nullptr, ui);
    window->setOrigin({100, 80});
    ASSERT_TRUE(window->bringToFront());
    // XTest keys go to whichever window has the X input focus. Without this wait the later Tab and
    // Return could be sent before the window is able to receive them.
    ASSERT_TRUE(runEventLoopUntil([&] { return ui->hasKeyFocus(); }, 30s));

    test::XTestInput input(xvfb.name());
    // Read once, after the window has been placed, and used for every capture. The window must
    // therefore stay where it is for the rest of the test.
    const gfx::Point origin = window->toScreen({0, 0});
    const auto moveTo = [&](float x, float y) {
        const gfx::Point p = window->toScreen({x, y});
        input.moveTo(int(p.x), int(p.y));
    };
    // The screen pixel near a button's top-left corner, inside its padding.
    const auto shownAt = [&](const TextButton& b) {
        // Three pixels in from both edges is less than the padding of 8 and 16, so the caption
        // never covers the sampled pixel.
        const gfx::Rect r = b.windowRect();
        return input.capture(int(origin.x + r.left + 3), int(origin.y + r.top + 3), 1, 1).at(0);
    };
    // Pixels of the caption drawn in the hover colour (anti-aliased edges count when near it).
    const auto amberPixels = [&](const TextButton& b) {
        const gfx::Rect r = b.windowRect();
        int count = 0;
        for (const std::uint32_t pixel :
             input.capture(int(origin.x + r.left), int(origin.y + r.top), int(r.width()), int(r.height()))) {
            // Red must be high and blue low. The hover colour FFC857 passes with FF and 57; the
            // resting text E8E8E8 has enough red but fails on blue, and the button backgrounds
            // fail on red.
            count += ((pixel >> 16) & 0xFF) > 0xE0 && (pixel & 0xFF) < 0x90 ? 1 : 0;
        }
        return count;
    };
    const auto screenshot = [&](const char* file) {
        // The size matches the root's fixed 300 by 120, and the row stride is 300 * 4 because each
        // captured pixel takes four bytes. A failed assertion in here leaves only the lambda, so
        // the test itself carries on.
        std::vector<std::uint32_t> shown = input.capture(int(origin.x), int(origin.y), 300, 120);
        const auto picture = gfx::Image::makeFromPixels(300, 120, shown.data(), 300 * 4);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->writePng(file));
    };

    // Drawing reaches the screen some time after the window opens. Waiting for both buttons at
    // rest gives the later colour changes a known starting point.
    ASSERT_TRUE(
        runEventLoopUntil([&] { return shownAt(*first) == kRest && shownAt(*second) == kRest; }, 30s));

    const gfx::Rect firstRect = first->windowRect();
    // The first button is anchored at (20, 40), so the pointer goes to (30, 45), inside the
    // button.
    moveTo(firstRect.left + 10, firstRect.top + 5);
    ASSERT_TRUE(runEventLoopUntil([&] { return shownAt(*first) == kHovered; }, 30s));
    // The style value is checked at once, but the caption's pixels are waited for, since the
    // background and the text are observed by separate captures.
    EXPECT_EQ(first->label()->styles().value<styles::TextColor>(), 0xFFFFC857u);
    EXPECT_TRUE(runEventLoopUntil([&] { return amberPixels(*first) > 10; }, 30s));
    EXPECT_EQ(amberPixels(*second), 0);
    screenshot("button-hover.png");

    input.press(1);
    ASSERT_TRUE(runEventLoopUntil([&] { return shownAt(*first) == kPressed; }, 30s));
    screenshot("button-press.png");
    // Pressing changes the look but must not click; the click comes with the release, which is why
    // its recorded kind is kButtonUp.
    EXPECT_TRUE(firstClicks.empty());
    input.release(1);
    ASSERT_TRUE(runEventLoopUntil([&] { return firstClicks.size() == 1; }, 30s));
    EXPECT_EQ(firstClicks[0].kind, MouseEvent::kButtonUp);
    EXPECT_EQ(firstClicks[0].source, MouseEvent::kMouse);
    // The press focused the button, which keeps the hovered look once the pointer has left.
    EXPECT_EQ(ui->focused(), first);
    // This point is inside the window but on neither button, so from here on a hovered look can
    // only come from the focus.
    moveTo(150, 110);
    ASSERT_TRUE(runEventLoopUntil([&] { return !first->clickHandler().isHovered(); }, 30s));
    EXPECT_EQ(first->backgroundColor, kHovered);
    EXPECT_TRUE(runEventLoopUntil([&] { return shownAt(*first) == kHovered; }, 30s));

    // Both pixels are awaited together: the look has to appear on the second button and also go
    // away from the first.
    input.pressKey("Tab");
    ASSERT_TRUE(
        runEventLoopUntil([&] { return shownAt(*second) == kHovered && shownAt(*first) == kRest; }, 30s));
    EXPECT_EQ(ui->focused(), second);
    screenshot("button-focus.png");

    input.pressKey("Return");
    ASSERT_TRUE(runEventLoopUntil([&] { return secondClicks.size() == 1; }, 30s));
    // Unlike the mouse, Return clicks on the way down, so the handler sees kButtonDown, here with
    // pointer source 2.
    EXPECT_EQ(secondClicks[0].kind, MouseEvent::kButtonDown);
    EXPECT_EQ(secondClicks[0].source, 2);
    // Still the one mouse click, so Return reached the focused button alone.
    EXPECT_EQ(firstClicks.size(), 1u);

    window->close();
    Fonts::freeAll();
}

}  // namespace
}  // namespace qm

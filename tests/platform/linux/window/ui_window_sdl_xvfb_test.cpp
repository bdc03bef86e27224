// The whole window host on a private X server: a window with coloured panels, a clickable component
// and a focusable text field, driven by XTest as a person would; the screen shows the back buffer
// (saved as window-e2e.png), and Ctrl+Q ends the loop through the application menu.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/linux/window/ui_window_sdl.h"
#include "sdk/src/common/util/event_loop.h"
#include "tests/support/x_display.h"
#include "tests/support/xtest_input.h"
#include "tests/support/xvfb_display.h"
#include "tests/ui/core/component_fixture.h"
#include "ui/core/application_menu.h"
#include "ui/core/click_handler.h"
#include "ui/core/key_event.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/image.h"

// Xlib last: its macros would rename words in the headers above.
#include <X11/Xlib.h>
#include <poll.h>

namespace qm {
namespace {

using namespace std::chrono_literals;
using qm::testing::make;

// A focusable field that keeps what is typed into it.
class Field : public UIComponent {
  public:
    std::string text;
    explicit Field(const boost::shared_ptr<const void>& token) {
        setFocusable(true);
        keyEvents(KeyEvent::kCharacter, kBubblePhase).connect(token, [this](KeyEvent& e) {
            text += char(e.character());
            e.handled = true;
        });
    }
};

boost::shared_ptr<UIComponent> panel(gfx::Color color, float x, float y, float w, float h) {
    auto component = make();
    component->backgroundColor = color;
    component->anchorTopLeft(x, y);
    component->setFixedSize(w, h);
    return component;
}

TEST(UIWindowSdlXvfb, ClicksTypingAndTheScreenFollowTheWindowAndCtrlQEndsTheLoop) {
    test::XvfbDisplay xvfb;
    setenv("DISPLAY", xvfb.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    auto const token = boost::make_shared<const int>(0);

    auto ui = boost::make_shared<UI>();
    auto root = ui->root();
    root->setFixedSize(320, 200);
    root->addChild(panel(0xFF2B4C7E, 0, 0, 320, 40));
    root->addChild(panel(0xFFE8A33D, 0, 160, 160, 40));
    root->addChild(panel(0xFF3FA34D, 160, 160, 160, 40));
    auto button = panel(0xFFC0392B, 20, 60, 120, 60);
    button->setCornerRadius(10);
    root->addChild(button);
    auto field = boost::make_shared<Field>(token);
    field->backgroundColor = 0xFFF4F4F4;
    field->borderColor = 0xFF202020;
    field->anchorTopLeft(170, 75);
    field->setFixedSize(130, 30);
    root->addChild(field);
    int clicks = 0;
    ClickHandler click;
    click.attach(button);
    click.clicked.connect(token, [&](UIComponent& c, MouseEvent&) {
        ++clicks;
        c.backgroundColor = 0xFF8E44AD;
        c.repaint();
    });
    auto menu = makeApplicationMenu(L"window test");
    bool quit = false;
    menu->items.at(0)->items.at(0)->activated.connect(token, [&] { quit = true; });
    setApplicationMenu(menu);

    auto window = makeUIWindowSdl();
    window->create(UIWindow::Normal, UIWindow::NoFlags, nullptr, ui);
    ASSERT_TRUE(window->setTitle(L"window e2e"));
    window->setOrigin({100, 80});
    ASSERT_TRUE(window->bringToFront());
    // The cursor and the keyboard wait for the first frame; then both are the window's.
    window->setCursor(MouseCursor::getSystemCursor(SystemMouseCursor::IBeam));
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
    int drawnWidth = -1, drawnHeight = -1;
    EXPECT_TRUE(window->backBufferPixels(&drawnWidth, &drawnHeight).empty());  // nothing drawn yet
    // Nor on the screen: the window is mapped with its first frame.
    auto* const sdlWindow = static_cast<SDL_Window*>(window->nativeHandle());
    EXPECT_EQ(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_SHOWN, 0u);
    ASSERT_TRUE(runEventLoopUntil([&] { return ui->hasKeyFocus(); }, 30s));
    EXPECT_NE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_SHOWN, 0u);
    EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor());

    test::XTestInput input(xvfb.name());
    auto at = [&](float x, float y) {
        gfx::Point const p = window->toScreen({x, y});
        input.moveTo(int(p.x), int(p.y));
    };
    at(80, 90);
    input.click(1);
    ASSERT_TRUE(runEventLoopUntil([&] { return clicks == 1; }, 30s));

    at(235, 90);
    input.click(1);
    ASSERT_TRUE(runEventLoopUntil([&] { return ui->focused() == field; }, 30s));
    input.typeText("hi there");
    ASSERT_TRUE(runEventLoopUntil([&] { return field->text == "hi there"; }, 30s));

    // The frame that draws the click may run after the typing: the wait is for the clicked colour
    // in the back buffer and on the screen, which catches up once the last frame has been copied.
    gfx::Point const origin = window->toScreen({0, 0});
    int width = 0, height = 0;
    std::vector<std::uint32_t> expected;
    std::vector<std::uint32_t> shown;
    auto const matches = [&] {
        expected = window->backBufferPixels(&width, &height);
        for (std::uint32_t& pixel : expected) {
            // Alpha is dropped on the way to the screen: transparent shows black.
            pixel = 0xFF000000u | (pixel & 0x00FFFFFFu);
        }
        if (width != 320 || height != 200 || expected[90 * 320 + 80] != 0xFF8E44ADu) {
            return false;
        }
        shown = input.capture(int(origin.x), int(origin.y), width, height);
        return shown == expected;
    };
    ASSERT_TRUE(runEventLoopUntil(matches, 30s));
    EXPECT_EQ(expected[90 * 320 + 80], 0xFF8E44ADu);
    EXPECT_EQ(expected[180 * 320 + 10], 0xFFE8A33Du);
    EXPECT_EQ(expected[50 * 320 + 5], 0xFF000000u);
    auto const picture = gfx::Image::makeFromPixels(width, height, shown.data(), std::size_t(width) * 4);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->writePng("window-e2e.png"));

    input.pressKey("q", {"Control_L"});
    EXPECT_TRUE(runEventLoopUntil([&] { return quit; }, 30s));
    EXPECT_TRUE(field->text == "hi there");
    window->close();
    setApplicationMenu(nullptr);
}

// A window manager that holds the window's map request until the test lets it go, or until its
// patience ends, as one that is starting, stuck or dying would.
class HoldingWindowManager {
  public:
    explicit HoldingWindowManager(std::string const& display) : x_(test::openXDisplay(display)) {
        XSelectInput(x_.get(), DefaultRootWindow(x_.get()), SubstructureRedirectMask);
        XSync(x_.get(), False);
        thread_ = std::thread([this] { run(); });
    }
    ~HoldingWindowManager() {
        letGo_ = true;
        thread_.join();
    }
    bool holding() const { return holding_; }
    void letGo() { letGo_ = true; }

  private:
    void run() {
        Display* const d = x_.get();
        auto const giveUp = std::chrono::steady_clock::now() + 20s;
        Window held = 0;
        while (std::chrono::steady_clock::now() < giveUp && !(held != 0 && letGo_)) {
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == MapRequest && held == 0) {
                    held = e.xmaprequest.window;
                    holding_ = true;
                }
            }
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, 20);
        }
        holding_ = false;
        if (held != 0) {
            XMapWindow(d, held);
            XSync(d, False);
        }
    }

    test::XDisplayPtr x_;
    std::atomic<bool> holding_{false};
    std::atomic<bool> letGo_{false};
    std::thread thread_;
};

TEST(UIWindowSdlXvfb, TheLoopRunsWhileAWindowManagerHoldsTheMapAndTheWindowIsActivatedOnceShown) {
    test::XvfbDisplay xvfb;
    setenv("DISPLAY", xvfb.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    HoldingWindowManager manager(xvfb.name());
    auto ui = boost::make_shared<UI>();
    ui->root()->setFixedSize(320, 200);
    ui->root()->backgroundColor = 0xFF2B4C7E;
    auto window = makeUIWindowSdl();
    window->create(UIWindow::Normal, UIWindow::Resizable, nullptr, ui);
    window->bringToFront();
    // The loop sees the request held: it is not waiting inside the map.
    ASSERT_TRUE(runEventLoopUntil([&] { return manager.holding(); }, 15s));
    EXPECT_FALSE(ui->hasKeyFocus());
    manager.letGo();
    // Shown at last, it gets the keyboard it asked for.
    EXPECT_TRUE(runEventLoopUntil([&] { return ui->hasKeyFocus(); }, 30s));
    window->close();
}

}  // namespace
}  // namespace qm

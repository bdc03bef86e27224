// A real SDL window on a private X server: XTest input travels through the SDL loop waiter and the
// input translation to a recording sink, and an unhandled Ctrl+Q reaches the application menu.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/window/sdl_input.h"
#include "platform/linux/window/sdl_loop_waiter.h"
#include "platform/linux/window/sdl_video.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/main_loop.h"
#include "tests/platform/linux/window/recording_input_sink.h"
#include "tests/support/xtest_input.h"
#include "tests/support/xvfb_display.h"
#include "ui/core/application_menu.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// What a window host does with its events, minus the UI: translate and, for keys nobody took, try the
// menus.
class MenuSink : public test::RecordingInputSink {
  public:
    // Shared with the calls below: the later one is still queued when the test ends, and runs in
    // the next test's loop, after this sink is gone.
    std::shared_ptr<bool> laterPassRan = std::make_shared<bool>(false);
    void unhandledKeyDown(std::uint32_t modifiers, int key) override {
        RecordingInputSink::unhandledKeyDown(modifiers, key);
        if (activateMenuShortcut(nullptr, KeyModifiers(modifiers), key)) {
            // Events arrive inside the loop's wait, so a call posted here still runs in this pass; the
            // call it posts in turn needs a pass after it.
            mainLoop().post([ran = laterPassRan] { mainLoop().post([ran] { *ran = true; }); });
        }
    }
};

class TranslatingTarget : public SdlEventTarget {
  public:
    MenuSink sink;
    void handleSdlEvent(SDL_Event const& event) override {
        state_.keyMods = static_cast<std::uint16_t>(SDL_GetModState());
        state_.heldButtons = SDL_GetMouseState(nullptr, nullptr);
        translateSdlInput(event, state_, sink);
    }
    bool saw(std::string const& call) const {
        return std::find(sink.calls.begin(), sink.calls.end(), call) != sink.calls.end();
    }

  private:
    SdlInputState state_;
};

struct SdlWindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

TEST(SdlWindowInputXvfb, ClicksTypingAndCtrlQTravelFromTheServerToTheMenus) {
    test::XvfbDisplay xvfb;
    setenv("DISPLAY", xvfb.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    auto video = SdlVideo::acquire();
    std::unique_ptr<SDL_Window, SdlWindowDeleter> window(
        SDL_CreateWindow("input", 100, 80, 320, 200, SDL_WINDOW_SHOWN));
    ASSERT_NE(window, nullptr) << SDL_GetError();
    auto target = std::make_shared<TranslatingTarget>();
    SdlWindowRegistration registration(mainLoop(), SDL_GetWindowID(window.get()), target);
    setApplicationMenu(makeApplicationMenu(L"window test"));

    // Without a window manager the window gets the keyboard only when asked.
    SDL_RaiseWindow(window.get());
    ASSERT_EQ(SDL_SetWindowInputFocus(window.get()), 0) << SDL_GetError();
    SDL_Surface* surface = SDL_GetWindowSurface(window.get());
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x33, 0x66, 0xCC));
    ASSERT_EQ(SDL_UpdateWindowSurface(window.get()), 0) << SDL_GetError();
    int x = 0, y = 0;
    SDL_GetWindowPosition(window.get(), &x, &y);

    test::XTestInput input(xvfb.name());
    EXPECT_EQ(input.capture(x + 160, y + 100, 1, 1), std::vector<std::uint32_t>{0xFF3366CCu});
    ASSERT_TRUE(runEventLoopUntil([&] { return target->saw("gain"); }, 30s));

    input.moveTo(x + 40, y + 30);
    input.click(1);
    ASSERT_TRUE(runEventLoopUntil([&] { return target->saw("up 0"); }, 30s));
    EXPECT_TRUE(target->saw("move 40,30"));
    EXPECT_TRUE(target->saw("down 0"));

    input.typeText("hi");
    ASSERT_TRUE(runEventLoopUntil([&] { return target->saw("text 105"); }, 30s));
    EXPECT_TRUE(target->saw("text 104"));
    EXPECT_TRUE(target->saw("key 72"));

    input.pressKey("q", {"Control_L"});
    // The menu's stopEventLoop ends this run before the pass that would run the later call.
    EXPECT_FALSE(runEventLoopUntil([&] { return *target->sink.laterPassRan; }, 30s));
    EXPECT_TRUE(target->saw("unhandled 8 81"));
    EXPECT_FALSE(target->saw("text 113"));
    setApplicationMenu(nullptr);
}

}  // namespace
}  // namespace qm

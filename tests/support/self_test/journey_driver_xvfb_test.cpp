// The journey driver against a real window on a private X server: main-thread calls, waits with
// deadlines, screenshots of the window, XTest clicks, and the program's result.
#include <gtest/gtest.h>

#include <SDL.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/linux/window/sdl_video.h"
#include "sdk/src/common/util/event_loop.h"
#include "tests/support/journey.h"
#include "ui/gfx/image.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

struct SdlWindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

TEST(JourneyDriverXvfb, DrivesAProgramOnTheMainThreadAndPhotographsItsWindow) {
    test::Journey journey("driver-self-test");
    // The window lives outside the program so that windowRect can look at it; it is null until the
    // program creates it and again after the loop ends.
    std::unique_ptr<SDL_Window, SdlWindowDeleter> window;
    bool shown = false;
    const std::thread::id mainThread = std::this_thread::get_id();

    const auto windowRect = [&]() -> std::optional<gfx::IRect> {
        if (!window)
            return std::nullopt;
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(window.get(), &x, &y);
        SDL_GetWindowSize(window.get(), &width, &height);
        return gfx::IRect::makeXYWH(x, y, width, height);
    };
    // The program: a window in one colour, then the loop until someone stops it.
    const auto program = [&] {
        auto video = SdlVideo::acquire();
        window.reset(SDL_CreateWindow("journey", 40, 30, 160, 120, SDL_WINDOW_SHOWN));
        if (!window)
            return 1;
        SDL_Surface* surface = SDL_GetWindowSurface(window.get());
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x20, 0x80, 0x40));
        SDL_UpdateWindowSurface(window.get());
        // Set only once the colour has been pushed to the window, so the screenshot taken after
        // the wait cannot catch an unpainted one.
        shown = true;
        runEventLoop();
        // The window outlives this lambda, so it is destroyed here by hand, while video is still
        // held.
        window.reset();
        // Differs from the 1 of a failed window creation, so the check on result shows that run
        // hands back this very value.
        return 7;
    };
    fs::path shot;
    const int result = journey.run(
        program,
        [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(driver.waitFor([&] { return shown; }));
            EXPECT_NE(mainThread, std::this_thread::get_id());
            EXPECT_EQ(driver.onMainThread([] { return std::this_thread::get_id(); }), mainThread);
            EXPECT_THROW(
                driver.onMainThread([]() -> int { throw std::runtime_error("thrown on the main thread"); }),
                std::runtime_error);
            // A condition that stays false must end in a false answer once the 50 ms are over, not
            // in a hang.
            EXPECT_FALSE(driver.waitFor([] { return false; }, std::chrono::milliseconds(50)));
            shot = driver.screenshot("window");
            // Lets runEventLoop return in the program, which then finishes with 7 and allows run
            // to come back.
            driver.onMainThread([] { stopEventLoop(); });
        },
        windowRect);
    EXPECT_EQ(result, 7);
    ASSERT_EQ(shot, journey.folder() / "01-window.png");
    std::ifstream in(shot.string(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto image = gfx::Image::decodePng(std::as_bytes(std::span(bytes)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 160);
    EXPECT_EQ(image->height(), 120);
    // (80, 60) is the middle of the 160 by 120 picture; the fill 0x20, 0x80, 0x40 reads back as
    // 0xff208040, with full alpha in the top byte.
    EXPECT_EQ(image->colorAt(80, 60), 0xff208040u);
}

}  // namespace
}  // namespace qm

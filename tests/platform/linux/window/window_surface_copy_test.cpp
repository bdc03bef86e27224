#include "platform/linux/window/window_surface_copy.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/window/sdl_video.h"

namespace qm {
namespace {

struct SdlWindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

class WindowSurfaceCopyTest : public testing::Test {
  protected:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        video_ = SdlVideo::acquire();
        window_.reset(SDL_CreateWindow("copy", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN));
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0xFF, 0));
        buffer_.assign(static_cast<std::size_t>(kWidth * kHeight), 0xFFFF0000u);
    }

    // The window surface's colour at a point, as 0xRRGGBB.
    std::uint32_t shown(int x, int y) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
        auto const* row = static_cast<std::uint8_t const*>(surface->pixels) + y * surface->pitch;
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
        std::uint8_t r, g, b;
        SDL_GetRGB(pixel, surface->format, &r, &g, &b);
        return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
    }

    BackBufferPixels pixels() const {
        return {reinterpret_cast<std::uint8_t const*>(buffer_.data()), kWidth, kHeight, kWidth * 4};
    }

    std::shared_ptr<SdlVideo> video_;
    std::unique_ptr<SDL_Window, SdlWindowDeleter> window_;
    std::vector<std::uint32_t> buffer_;
};

TEST_F(WindowSurfaceCopyTest, CopiesOnlyTheDirtyRectangles) {
    ASSERT_TRUE(copyToWindowSurface(window_.get(), pixels(), {{0, 0, 10, 5}, {30, 20, 5, 5}}))
        << SDL_GetError();
    EXPECT_EQ(shown(0, 0), 0xFF0000u);
    EXPECT_EQ(shown(9, 4), 0xFF0000u);
    EXPECT_EQ(shown(10, 4), 0x00FF00u);
    EXPECT_EQ(shown(9, 5), 0x00FF00u);
    EXPECT_EQ(shown(34, 24), 0xFF0000u);
    EXPECT_EQ(shown(20, 15), 0x00FF00u);
}

TEST_F(WindowSurfaceCopyTest, TransparentPixelsShowBlackAndHalfCoverShowsPremultipliedColour) {
    buffer_[0] = 0x00000000u;
    buffer_[1] = 0x80400020u;
    ASSERT_TRUE(copyToWindowSurface(window_.get(), pixels(), {{0, 0, 2, 1}}));
    EXPECT_EQ(shown(0, 0), 0x000000u);
    EXPECT_EQ(shown(1, 0), 0x400020u);
}

TEST_F(WindowSurfaceCopyTest, RectanglesOutsideAreClippedAndEmptyListsShowNothing) {
    ASSERT_TRUE(copyToWindowSurface(window_.get(), pixels(), {{35, 25, 100, 100}, {-10, -10, 5, 5}}));
    EXPECT_EQ(shown(39, 29), 0xFF0000u);
    EXPECT_EQ(shown(34, 29), 0x00FF00u);
    EXPECT_EQ(shown(0, 0), 0x00FF00u);
    ASSERT_TRUE(copyToWindowSurface(window_.get(), pixels(), {}));
    EXPECT_EQ(shown(20, 15), 0x00FF00u);
}

}  // namespace
}  // namespace qm

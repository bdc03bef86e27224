/*
 * Copies rectangles of a 32-bit back buffer onto SDL surfaces and reads single pixels back to see
 * what arrived. The target is filled with green first, so a pixel that is still green was not
 * written. The fixture does this through a hidden window's own surface under SDL's dummy driver,
 * with an opaque red buffer that a test may alter before it copies. The last test needs no window:
 * it copies into plain surfaces of several pixel formats and compares colours computed from each
 * pixel's position.
 */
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

// Only for surfaces a test creates itself; a window's surface belongs to its window and must not
// be freed.
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// A surface's colour at a point, as 0xRRGGBB.
std::uint32_t colourAt(SDL_Surface* surface, int x, int y) {
    // The pitch counts bytes, not pixels, so the row is found on a byte pointer.
    auto const* row = static_cast<std::uint8_t const*>(surface->pixels) + y * surface->pitch;
    // Zeroed first, because a 16-bit format fills only two of the four bytes.
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    std::uint8_t r, g, b;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

class WindowSurfaceCopyTest : public testing::Test {
  protected:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;

    void SetUp() override {
        // SDL picks its driver when video starts, so this has to come before acquire().
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        video_ = SdlVideo::acquire();
        window_.reset(SDL_CreateWindow("copy", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN));
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0xFF, 0));
        buffer_.assign(static_cast<std::size_t>(kWidth * kHeight), 0xFFFF0000u);
    }

    std::uint32_t shown(int x, int y) { return colourAt(SDL_GetWindowSurface(window_.get()), x, y); }

    BackBufferPixels pixels() const {
        return {reinterpret_cast<std::uint8_t const*>(buffer_.data()), kWidth, kHeight, kWidth * 4};
    }

    // Declared before the window so that it is destroyed after it: the window goes while SDL's
    // video is still held.
    std::shared_ptr<SdlVideo> video_;
    std::unique_ptr<SDL_Window, SdlWindowDeleter> window_;
    std::vector<std::uint32_t> buffer_;
};

TEST_F(WindowSurfaceCopyTest, CopiesOnlyTheDirtyRectangles) {
    ASSERT_TRUE(copyToWindowSurface(window_.get(), pixels(), {{0, 0, 10, 5}, {30, 20, 5, 5}}))
        << SDL_GetError();
    EXPECT_EQ(shown(0, 0), 0xFF0000u);
    EXPECT_EQ(shown(9, 4), 0xFF0000u);
    // The first rectangle covers x 0 to 9 and y 0 to 4, so this pixel and the next one checked lie
    // just past its edges.
    EXPECT_EQ(shown(10, 4), 0x00FF00u);
    EXPECT_EQ(shown(9, 5), 0x00FF00u);
    EXPECT_EQ(shown(34, 24), 0xFF0000u);
    EXPECT_EQ(shown(20, 15), 0x00FF00u);
}

TEST_F(WindowSurfaceCopyTest, TransparentPixelsShowBlackAndHalfCoverShowsPremultipliedColour) {
    buffer_[0] = 0x00000000u;
    // Alpha 0x80 with the colour already multiplied: 0x400020 must arrive unchanged, where
    // multiplying again would give about 0x200010.
    buffer_[1] = 0x80400020u;
    ASSERT_TRUE(copyToWindowSurface(window_.get(), pixels(), {{0, 0, 2, 1}}));
    EXPECT_EQ(shown(0, 0), 0x000000u);
    EXPECT_EQ(shown(1, 0), 0x400020u);
}

TEST_F(WindowSurfaceCopyTest, RectanglesOutsideAreClippedAndEmptyListsShowNothing) {
    // The first rectangle is cut to 5 x 5 at the bottom right corner; the second ends at -5 and
    // leaves nothing to copy.
    ASSERT_TRUE(copyToWindowSurface(window_.get(), pixels(), {{35, 25, 100, 100}, {-10, -10, 5, 5}}));
    EXPECT_EQ(shown(39, 29), 0xFF0000u);
    EXPECT_EQ(shown(34, 29), 0x00FF00u);
    EXPECT_EQ(shown(0, 0), 0x00FF00u);
    ASSERT_TRUE(copyToWindowSurface(window_.get(), pixels(), {}));
    EXPECT_EQ(shown(20, 15), 0x00FF00u);
}

// Window surfaces laid out as the back buffer take its rows as they are, others are converted; both
// roads must show the same picture. The back buffer's rows are longer than its width, so that a copy
// that steps by the wrong row length shows.
TEST(WindowSurfaceCopyFormats, EveryTargetFormatShowsTheSameColours) {
    constexpr int kWidth = 12, kHeight = 8, kStridePixels = 15;
    // Blue fills the three spare pixels of each row: stepping by 12 instead of 15 would read index
    // 13 for (1, 1), which is blue.
    std::vector<std::uint32_t> buffer(std::size_t(kStridePixels * kHeight), 0xFF0000FFu);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            buffer[std::size_t(y * kStridePixels + x)] =
                0xFF000000u | std::uint32_t(x * 20) << 16 | std::uint32_t(y * 30);
        }
    }
    buffer[std::size_t(2 * kStridePixels + 3)] = 0x00000000u;
    buffer[std::size_t(2 * kStridePixels + 4)] = 0x80400020u;
    BackBufferPixels const pixels{reinterpret_cast<std::uint8_t const*>(buffer.data()), kWidth, kHeight,
                                  kStridePixels * 4};

    // The first two keep the colours at the buffer's bit positions, BGR888 swaps red and blue, and
    // RGB565 has only 16 bits.
    for (Uint32 const format :
         {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_RGB565}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        std::unique_ptr<SDL_Surface, SurfaceDeleter> target(
            SDL_CreateRGBSurfaceWithFormat(0, 10, 6, 32, format));
        ASSERT_NE(target, nullptr) << SDL_GetError();
        SDL_FillRect(target.get(), nullptr, SDL_MapRGB(target->format, 0, 0xFF, 0));
        std::vector<SDL_Rect> shown;
        ASSERT_TRUE(copyToSurface(target.get(), pixels, {{1, 1, 5, 3}, {8, 4, 10, 10}}, shown))
            << SDL_GetError();
        ASSERT_EQ(shown.size(), 2u);
        // The target, 10 x 6, is smaller than the buffer: from (8, 4) only 2 x 2 remain on it,
        // while the buffer would allow 4 x 4.
        EXPECT_EQ(shown[1].w, 2);
        EXPECT_EQ(shown[1].h, 2);

        // RGB565 keeps 5, 6 and 5 bits, so only those upper bits of each channel are compared.
        std::uint32_t const mask = format == SDL_PIXELFORMAT_RGB565 ? 0xF8FCF8u : 0xFFFFFFu;
        auto const expect = [&](int x, int y, std::uint32_t colour) {
            EXPECT_EQ(colourAt(target.get(), x, y) & mask, colour & mask) << x << "," << y;
        };
        expect(1, 1, 0x14001Eu);
        // x 5 gives red 100 (0x64) and y 3 gives blue 90 (0x5A), at the first rectangle's last
        // pixel.
        expect(5, 3, 0x64005Au);
        expect(3, 2, 0x000000u);
        expect(4, 2, 0x400020u);
        expect(9, 5, 0xB40096u);
        expect(0, 0, 0x00FF00u);
        expect(6, 1, 0x00FF00u);
        expect(1, 4, 0x00FF00u);
        expect(7, 5, 0x00FF00u);
    }
}

}  // namespace
}  // namespace qm

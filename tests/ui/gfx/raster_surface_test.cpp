/*
 * Exercises pixel surfaces that own their memory and ones laid over a caller's buffer. Drawing
 * goes through the surface's canvas, and results are read from the surface, from a snapshot image
 * or straight from the buffer. Stored pixels are premultiplied, so expected values of translucent
 * colours must be converted before comparing.
 */
#include "ui/gfx/raster_surface.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/gfx/pixel_probe.h"
#include "ui/gfx/canvas.h"

namespace qm::gfx {
namespace {

TEST(RasterSurface, StartsTransparentAndSnapshotsDoNotChangeWithLaterDrawing) {
    auto s = RasterSurface::make({6, 4});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(test::countPainted(*s), 0);
    // Six pixels of 4 bytes, with no padding.
    EXPECT_EQ(s->rowBytes(), 24u);
    s->canvas().drawRect(Rect::makeWH(3, 4), Paint(0x80FF0000));
    const auto first = s->makeImageSnapshot();
    // This overwrites the whole surface after the first snapshot, which must still show the red
    // rectangle and the empty pixel at (5, 3).
    s->canvas().clear(0xFF00FF00);
    const auto second = s->makeImageSnapshot();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->size(), (ISize{6, 4}));
    // Red at alpha 0x80 is stored as 0x80800000.
    EXPECT_EQ(first->pixelAt(0, 0), premultiply(0x80FF0000));
    EXPECT_EQ(first->pixelAt(5, 3), 0u);
    EXPECT_EQ(second->colorAt(0, 0), 0xFF00FF00u);
}

TEST(RasterSurface, LayerSurfaceFromACanvasDrawsBackAtWholePixels) {
    // The cached-layer road: paint into a surface from the canvas's factory, draw its snapshot.
    auto target = RasterSurface::make({20, 20});
    ASSERT_NE(target, nullptr);
    auto layer = target->canvas().makeSurface({5, 5});
    ASSERT_NE(layer, nullptr);
    layer->canvas().clear(0xFFFF00FF);
    const auto image = layer->makeImageSnapshot();
    ASSERT_NE(image, nullptr);
    target->canvas().translate(3, 4);
    target->canvas().drawImage(*image, 1, 1);
    // The translation (3, 4) and the draw position (1, 1) add up to (4, 5). The second count shows
    // that nothing spilled outside these 25 pixels.
    EXPECT_EQ(test::countColor(*target, IRect::makeXYWH(4, 5, 5, 5), 0xFFFF00FF), 25);
    EXPECT_EQ(test::countPainted(*target), 25);
}

TEST(RasterSurface, AWrappedSurfaceDrawsIntoTheCallersRowsAndLeavesTheirPadding) {
    // Rows of 5 pixels, 8 words apart, as a window's own surface may lay them out.
    constexpr std::uint32_t kUntouched = 0x12345678;
    std::vector<std::uint32_t> rows(8 * 3, kUntouched);
    auto s = RasterSurface::wrap(rows.data(), {5, 3}, 8 * 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->wrapped(), rows.data());
    EXPECT_EQ(s->rowBytes(), 32u);
    s->canvas().clear(0xFF0000FF);
    s->canvas().drawRect(Rect::makeXYWH(4, 2, 1, 1), Paint(0xFFFF0000));
    EXPECT_EQ(s->pixels(), rows.data());
    EXPECT_EQ(s->pixelAt(4, 2), 0xFFFF0000u);
    // Rows are 8 words apart, so pixel (4, 2) is word 20 of the buffer.
    EXPECT_EQ(rows[2 * 8 + 4], 0xFFFF0000u);
    EXPECT_EQ(s->makeImageSnapshot()->pixelAt(4, 2), 0xFFFF0000u);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x < 5;
            const bool red = x == 4 && y == 2;
            // Columns 5 to 7 are padding and must keep their fill value even after clear, which
            // covers the surface's 5 columns and no more.
            EXPECT_EQ(rows[y * 8 + x], inside ? (red ? 0xFFFF0000u : 0xFF0000FFu) : kUntouched)
                << x << "," << y;
        }
    }
    EXPECT_EQ(RasterSurface::make({5, 3})->wrapped(), nullptr);

    // Rows that cannot hold the width, or are not whole words apart, or no pixels at all.
    EXPECT_EQ(RasterSurface::wrap(rows.data(), {5, 3}, 16), nullptr);
    // 22 bytes would hold five pixels of 4 bytes but is not a multiple of 4; the 16 above is too
    // short for them.
    EXPECT_EQ(RasterSurface::wrap(rows.data(), {5, 3}, 22), nullptr);
    EXPECT_EQ(RasterSurface::wrap(nullptr, {5, 3}, 32), nullptr);
    EXPECT_EQ(RasterSurface::wrap(rows.data(), {0, 3}, 32), nullptr);
}

}  // namespace
}  // namespace qm::gfx

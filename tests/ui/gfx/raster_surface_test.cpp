#include "ui/gfx/raster_surface.h"

#include <gtest/gtest.h>

#include "tests/ui/gfx/pixel_probe.h"
#include "ui/gfx/canvas.h"

namespace qm::gfx {
namespace {

TEST(RasterSurface, StartsTransparentAndSnapshotsDoNotChangeWithLaterDrawing) {
    auto s = RasterSurface::make({6, 4});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(test::countPainted(*s), 0);
    EXPECT_EQ(s->rowBytes(), 24u);
    s->canvas().drawRect(Rect::makeWH(3, 4), Paint(0x80FF0000));
    const auto first = s->makeImageSnapshot();
    s->canvas().clear(0xFF00FF00);
    const auto second = s->makeImageSnapshot();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->size(), (ISize{6, 4}));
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
    EXPECT_EQ(test::countColor(*target, IRect::makeXYWH(4, 5, 5, 5), 0xFFFF00FF), 25);
    EXPECT_EQ(test::countPainted(*target), 25);
}

}  // namespace
}  // namespace qm::gfx

/*
 * Checks how a StaticBitmap takes its size from its image and which pixels it paints in each
 * scaling mode. Attached builds a UI, gives the bitmap its image and mode before adding it to the
 * root, and runs one update pass so that the size is settled. A test then changes properties or
 * the fixed size, runs processPendingUpdates again where layout matters, and calls render to draw
 * the bitmap alone on a fresh surface. Pixels are sampled inside and outside the expected area,
 * where an alpha of 0 means nothing was painted.
 */
#include "ui/widgets/static_bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/core/component_fixture.h"
#include "tests/ui/gfx/pixel_probe.h"
#include "ui/gfx/raster_surface.h"

namespace qm {
namespace {

using gfx::test::colorAt;

// An image of w x h pixels of one colour, with the given colour in its four corner pixels.
std::shared_ptr<const gfx::Image> image(int w, int h, gfx::Color fill, gfx::Color corners = 0) {
    // Both dimensions must be positive. A corner colour of 0 means no corners, so transparent
    // black cannot be asked for.
    std::vector<std::uint32_t> px(std::size_t(w * h), fill);
    if (corners) {
        px[0] = px[std::size_t(w - 1)] = px[std::size_t(w * (h - 1))] = px[std::size_t(w * h - 1)] = corners;
    }
    // The last argument is the row stride in bytes, at 4 bytes per pixel.
    return gfx::Image::makeFromPixels(w, h, px.data(), std::size_t(w) * 4);
}

struct Attached {
    boost::shared_ptr<UI> ui = testing::makeUI();
    boost::shared_ptr<StaticBitmap> bitmap = boost::make_shared<StaticBitmap>();

    explicit Attached(std::shared_ptr<const gfx::Image> img, std::int32_t mode = 0) {
        bitmap->setProperty(bitmap->image, std::move(img));
        bitmap->setProperty(bitmap->mode, mode);
        ui->root()->addChild(bitmap);
        ui->processPendingUpdates();
    }
    // Draws the bitmap directly, not through the UI, so pixel coordinates are the bitmap's own and
    // its place in the root has no influence.
    std::unique_ptr<gfx::RasterSurface> render(int w, int h) {
        auto s = gfx::RasterSurface::make({w, h});
        bitmap->draw(s->canvas());
        return s;
    }
};

TEST(StaticBitmap, NaturalSizeIsFixedWhateverTheParentProposes) {
    Attached a(image(20, 10, 0xFFFF0000));
    EXPECT_EQ(a.bitmap->size(), (gfx::Size{20, 10}));
    a.bitmap->setSize(300, 300);
    EXPECT_EQ(a.bitmap->size(), (gfx::Size{20, 10}));
    // The surface is larger than the 20 x 10 image, so (19, 9) is the last painted pixel and (21,
    // 5) lies beyond the right edge.
    const auto s = a.render(30, 30);
    EXPECT_EQ(colorAt(*s, 19, 9), 0xFFFF0000u);
    EXPECT_EQ(colorAt(*s, 21, 5) >> 24, 0u);
}

TEST(StaticBitmap, AspectFitIsCentred) {
    Attached a(image(20, 10, 0xFF00FF00), StaticBitmap::kAspectFit);
    a.bitmap->setFixedSize(40, 40);
    a.ui->processPendingUpdates();
    ASSERT_EQ(a.bitmap->size(), (gfx::Size{40, 40}));
    const auto s = a.render(40, 40);
    s->makeImageSnapshot()->writePng(gfx::test::outputPng("static_bitmap_fit.png").c_str());
    // Drawn 40 x 20 at (0, 10).
    EXPECT_EQ(colorAt(*s, 0, 10), 0xFF00FF00u);
    EXPECT_EQ(colorAt(*s, 39, 29), 0xFF00FF00u);
    // The scale is the smaller of 40/20 and 40/10, so 2, and the 20 rows left over are split into
    // 10 above and 10 below. Rows 8 and 31 fall in those empty bands.
    EXPECT_EQ(colorAt(*s, 20, 8) >> 24, 0u);
    EXPECT_EQ(colorAt(*s, 20, 31) >> 24, 0u);
}

TEST(StaticBitmap, ModeChangeRelaysOutAndKeepsTheFixedSize) {
    Attached a(image(20, 10, 0xFF0000FF));
    int layouts = 0;
    const auto token = boost::make_shared<int>();
    a.bitmap->resized.connect(token, [&](UIComponent&) { ++layouts; });
    a.bitmap->setProperty(a.bitmap->mode, StaticBitmap::kStretch);
    // Setting the mode only marks the component as changed; the new layout waits for the update
    // pass below.
    EXPECT_TRUE(a.bitmap->hasPendingChanges());
    a.ui->processPendingUpdates();
    EXPECT_EQ(a.bitmap->fixedSize(), (gfx::Size{20, 10}));
    EXPECT_EQ(a.bitmap->minSize(), (gfx::Size{0, 0}));
    a.bitmap->clearFixedSize();
    a.bitmap->setMinSize(0, 0);
    a.bitmap->setFixedSize(60, 30);
    a.ui->processPendingUpdates();
    const auto s = a.render(60, 30);
    EXPECT_EQ(colorAt(*s, 59, 29), 0xFF0000FFu);  // stretched over the whole component
}

TEST(StaticBitmap, NinePatchCornersKeepTheirPixels) {
    // A 9 x 9 image: grey with a red pixel in each corner; the centre is pixels 3..6.
    Attached a(image(9, 9, 0xFF808080, 0xFFFF0000), StaticBitmap::kNinePatch);
    a.bitmap->setProperty(a.bitmap->centerRect, gfx::IRect::makeLTRB(3, 3, 6, 6));
    a.bitmap->setProperty(a.bitmap->sampling, gfx::SamplingOptions{gfx::FilterMode::Nearest});
    a.bitmap->setFixedSize(40, 30);
    a.ui->processPendingUpdates();
    const auto s = a.render(40, 30);
    s->makeImageSnapshot()->writePng(gfx::test::outputPng("static_bitmap_nine.png").c_str());
    // The 3 x 3 corner patches keep their size, so on 40 x 30 the centre patch covers x 3..36 and
    // y 3..26.
    for (const auto& [x, y] : {std::pair{0, 0}, {39, 0}, {0, 29}, {39, 29}}) {
        EXPECT_EQ(colorAt(*s, x, y), 0xFFFF0000u) << x << "," << y;
    }
    // The corner pixel is not stretched: its neighbours are grey.
    EXPECT_EQ(colorAt(*s, 1, 0), 0xFF808080u);
    EXPECT_EQ(colorAt(*s, 38, 29), 0xFF808080u);
    EXPECT_EQ(colorAt(*s, 20, 15), 0xFF808080u);

    // A centre outside the image is clamped into it and still draws.
    a.bitmap->setProperty(a.bitmap->centerRect, gfx::IRect::makeLTRB(-5, 4, 100, 2));
    // Besides reaching outside 0..9 on the left and right, this rectangle is inverted: its bottom,
    // 2, lies above its top, 4.
    const auto clamped = a.render(40, 30);
    EXPECT_EQ(colorAt(*clamped, 20, 15), 0xFF808080u);
}

TEST(StaticBitmap, NoImageDrawsNothingAndFixesNothing) {
    Attached a(nullptr);
    // Here -1 on an axis means that no size is fixed, in contrast to the 20 x 10 an image of that
    // size would fix.
    EXPECT_EQ(a.bitmap->fixedSize(), (gfx::Size{-1, -1}));
    a.bitmap->setFixedSize(10, 10);
    for (const std::int32_t mode : {0, 1, 2, 3}) {
        a.bitmap->setProperty(a.bitmap->mode, mode);
        a.ui->processPendingUpdates();
        EXPECT_EQ(gfx::test::countPainted(*a.render(10, 10)), 0);
    }
}

}  // namespace
}  // namespace qm

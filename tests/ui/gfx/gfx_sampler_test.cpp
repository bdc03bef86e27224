// Renders one picture of what the drawing layer draws, for people to look at; the checks below
// only make sure that each part landed where it was put.
#include <array>
#include <numbers>

#include <gtest/gtest.h>

#include "tests/ui/gfx/pixel_probe.h"
#include "ui/core/theme_colors.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/dash_effect.h"
#include "ui/gfx/raster_surface.h"

namespace qm::gfx {
namespace {

using test::colorAt;

// A 12 x 12 frame picture: 4-pixel corners in their own colours, a light border and a grey centre.
std::shared_ptr<const Image> ninePatchPicture() {
    std::array<std::uint32_t, 144> px{};
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool cornerX = x < 4 || x >= 8;
            const bool cornerY = y < 4 || y >= 8;
            Color c = 0xFF808080;
            if (cornerX && cornerY) {
                c = x < 4 ? (y < 4 ? 0xFFE04040 : 0xFF40E040) : (y < 4 ? 0xFF4040E0 : 0xFFE0E040);
            } else if (cornerX || cornerY) {
                c = 0xFFD0D0D0;
            }
            px[std::size_t(y * 12 + x)] = premultiply(c);
        }
    }
    return Image::makeFromPixels(12, 12, px.data(), 48);
}

TEST(GfxSampler, DrawsEveryKindOfShapeIntoOnePicture) {
    auto surface = RasterSurface::make({640, 480});
    ASSERT_NE(surface, nullptr);
    Canvas& canvas = surface->canvas();
    canvas.clear(0xFF20242C);

    Paint fill(0xFF4A90D9);
    fill.setAntiAlias(true);

    // Row 1: shapes.
    canvas.drawRect(Rect::makeXYWH(10, 10, 60, 40), fill);
    fill.setColor(0xFFE0A030);
    canvas.drawCircle({110, 30}, 20, fill);
    Path wave;
    wave.moveTo(140, 50)
        .quadTo({160, 0}, {180, 50})
        .cubicTo({190, 10}, {210, 60}, {220, 10})
        .lineTo(220, 50)
        .close();
    fill.setColor(0xFF60C070);
    canvas.drawPath(wave, fill);
    Path star;
    for (int i = 0; i < 5; ++i) {
        const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        const Point p{float(270 + 22 * std::cos(a)), float(32 + 22 * std::sin(a))};
        i == 0 ? star.moveTo(p) : star.lineTo(p);
    }
    star.close();
    star.setFillType(FillType::EvenOdd);
    fill.setColor(0xFFD05080);
    canvas.drawPath(star, fill);
    canvas.save();
    canvas.translate(340, 30);
    canvas.rotate(30);
    fill.setColor(0xFF9070E0);
    canvas.drawRect(Rect::makeLTRB(-25, -12, 25, 12), fill);
    canvas.restore();

    // Row 2: rounded rectangles with their own radius per corner, filled and stroked; the last
    // one's radii are too large and shrink together.
    const std::array<std::array<Point, 4>, 4> corners{{
        {Point{0, 0}, Point{12, 12}, Point{0, 0}, Point{12, 12}},
        {Point{20, 20}, Point{4, 4}, Point{10, 10}, Point{0, 0}},
        {Point{30, 10}, Point{30, 10}, Point{5, 20}, Point{5, 20}},
        {Point{80, 80}, Point{80, 80}, Point{80, 80}, Point{80, 80}},
    }};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Rect r = Rect::makeXYWH(10 + float(i) * 100, 80, 80, 50);
        fill.setColor(0xFF3A6EA5);
        canvas.drawRRect(RRect::makeRectRadii(r, corners[i]), fill);
        Paint border(0xFFFFFFFF);
        border.setStyle(Paint::Style::Stroke);
        border.setStrokeWidth(2);
        border.setAntiAlias(true);
        canvas.drawRRect(RRect::makeRectRadii(r.makeInset(1, 1), corners[i]), border);
    }

    // Row 3: hairlines at scale 1, 2 and turned, then dashed borders of widths 0, 1 and 3.
    Paint hair(0xFFFFFFFF);
    hair.setStyle(Paint::Style::Stroke);
    for (int i = 0; i < 5; ++i) {
        canvas.drawLine({10, 160.5f + float(i) * 4}, {110, 160.5f + float(i) * 4}, hair);
    }
    canvas.save();
    canvas.translate(120, 160);
    canvas.scale(2, 2);
    for (int i = 0; i < 5; ++i) {
        canvas.drawLine({0, 0.25f + float(i) * 2}, {50, 0.25f + float(i) * 2}, hair);
    }
    canvas.restore();
    canvas.save();
    canvas.translate(260, 180);
    canvas.rotate(20);
    canvas.scale(3, 3);
    hair.setAntiAlias(true);
    canvas.drawRect(Rect::makeLTRB(-10, -5, 10, 5), hair);
    canvas.restore();
    const float widths[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        Paint dash(0xFFF0D060);
        dash.setStyle(Paint::Style::Stroke);
        dash.setStrokeWidth(widths[i]);
        dash.setPathEffect(DashEffect::make({6, 3}, 0));
        canvas.drawRect(Rect::makeXYWH(330.5f + float(i) * 100, 150.5f, 80, 50), dash);
    }

    // Row 4: a nine-patch at its own size, stretched wide and tall, and squeezed below its corners.
    const auto nine = ninePatchPicture();
    ASSERT_NE(nine, nullptr);
    const IRect center = IRect::makeLTRB(4, 4, 8, 8);
    canvas.drawImageNine(*nine, center, Rect::makeXYWH(10, 230, 12, 12), FilterMode::Nearest);
    canvas.drawImageNine(*nine, center, Rect::makeXYWH(40, 230, 120, 40), FilterMode::Nearest);
    canvas.drawImageNine(*nine, center, Rect::makeXYWH(180, 230, 30, 70), FilterMode::Linear);
    canvas.drawImageNine(*nine, center, Rect::makeXYWH(230, 230, 6, 6), FilterMode::Nearest);
    // The picture enlarged with both samplings.
    canvas.drawImageRect(*nine, Rect::makeXYWH(260, 230, 60, 60), {FilterMode::Nearest});
    canvas.drawImageRect(*nine, Rect::makeXYWH(330, 230, 60, 60), {FilterMode::Linear});

    // Rows 5 and 6: the thirty built-in theme colours, plain and through the disabled widgets' filter.
    const ThemeColors theme;
    Color swatches[30];
    for (std::size_t i = 0; i < kThemeColorKeys.size(); ++i) {
        swatches[i] = theme.*kThemeColorKeys[i].member;
    }
    // A light strip behind them, so that the dark colours stand apart from the background.
    canvas.drawRect(Rect::makeLTRB(6, 316, 612, 414), Paint(0xFF9A9A9A));
    for (int i = 0; i < 30; ++i) {
        canvas.drawRect(Rect::makeXYWH(10 + float(i) * 20, 320, 18, 40), Paint(swatches[i]));
    }
    const ColorMatrix disabled = makeDisabledColorMatrix(theme);
    Paint greyed;
    greyed.setColorFilter(disabled);
    const Rect greyRow = Rect::makeXYWH(10, 370, 600, 40);
    canvas.saveLayer(&greyRow, &greyed);
    for (int i = 0; i < 30; ++i) {
        canvas.drawRect(Rect::makeXYWH(10 + float(i) * 20, 370, 18, 40), Paint(swatches[i]));
    }
    canvas.restore();

    // A half-transparent layer over everything at the bottom.
    Paint half;
    half.setAlpha(128);
    canvas.saveLayer(nullptr, &half);
    canvas.drawRect(Rect::makeXYWH(10, 420, 300, 50), Paint(0xFFFFFFFF));
    canvas.drawCircle({160, 445}, 20, Paint(0xFF000000));
    canvas.restore();

    const auto picture = surface->makeImageSnapshot();
    ASSERT_TRUE(picture->writePng(test::outputPng("gfx-sampler.png").c_str()));
    // The small rows four times enlarged, pixel for pixel, to look at single pixels.
    auto zoom = RasterSurface::make({960, 560});
    ASSERT_NE(zoom, nullptr);
    zoom->canvas().drawImageRect(*picture, Rect::makeXYWH(0, 150, 240, 140), Rect::makeWH(960, 560),
                                 {FilterMode::Nearest});
    ASSERT_TRUE(zoom->makeImageSnapshot()->writePng(test::outputPng("gfx-sampler-zoom.png").c_str()));

    EXPECT_EQ(colorAt(*surface, 40, 30), 0xFF4A90D9u);
    EXPECT_EQ(colorAt(*surface, 110, 30), 0xFFE0A030u);
    // The star's centre is outside under the even-odd rule.
    EXPECT_EQ(colorAt(*surface, 270, 33), 0xFF20242Cu);
    EXPECT_EQ(colorAt(*surface, 270, 16), 0xFFD05080u);
    // Squeezed nine-patch: its top-left corner still has the red corner colour.
    EXPECT_EQ(colorAt(*surface, 230, 230), 0xFFE04040u);
    for (int i = 0; i < 30; ++i) {
        const int x = 10 + i * 20 + 9;
        EXPECT_EQ(colorAt(*surface, x, 340), swatches[i]) << i;
        // The filtered layer gives what the matrix computes for each colour.
        EXPECT_LE(test::channelDistance(colorAt(*surface, x, 390), disabled.apply(swatches[i])), 1) << i;
    }
    EXPECT_EQ(colorAt(*surface, 20, 440), 0xFF909296u);
}

}  // namespace
}  // namespace qm::gfx

/*
 * Checks that a canvas which only records keeps the same facts a painting canvas acts on. One
 * shared scene is drawn into a recorder and into a raster surface, and the recorded rectangles and
 * matrices then predict where colours must appear. The expected call list and the indices used
 * with it follow the order of calls in the scene, so the two must change together. Further tests
 * cover clips, images and text.
 */
#include "ui/gfx/recording_canvas.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/ui/gfx/pixel_probe.h"
#include "ui/gfx/fixed_typeface.h"
#include "ui/gfx/raster_surface.h"

namespace qm::gfx {
namespace {

using Op = DrawCall::Op;

// A little scene with nested saves, a turned square, a layer and a dropped call.
void drawScene(Canvas& canvas) {
    canvas.drawColor(0xFF101010, BlendMode::Src);
    canvas.save();
    canvas.translate(10, 20);
    // Points are now scaled first and moved second, so the 10 by 5 rectangle below lands on x 10
    // to 30, y 20 to 30.
    canvas.scale(2, 2);
    canvas.drawRect(Rect::makeWH(10, 5), Paint(0xFFFF0000));
    canvas.save();
    canvas.translate(20, 0);
    // The origin is at device (10 + 2 × 20, 20) = (50, 20). The quarter turn sends local x
    // downwards and local y to the left, so the 8 by 8 square covers x 34 to 50, y 20 to 36.
    canvas.rotate(90);
    Paint blue(0xFF0000FF);
    blue.setAntiAlias(true);
    canvas.drawRect(Rect::makeWH(8, 8), blue);
    canvas.restore();
    // The NaN edge makes the canvas drop this call, which is why the expected list has two
    // Restores in a row.
    canvas.drawRect(Rect::makeLTRB(0, 0, NAN, 1), Paint(0xFFFFFFFF));
    canvas.restore();
    Paint half;
    half.setAlpha(128);
    const Rect bounds = Rect::makeXYWH(60, 60, 20, 20);
    canvas.saveLayer(&bounds, &half);
    canvas.drawCircle({70, 70}, 8, Paint(0xFF00FF00));
    canvas.restore();
}

TEST(RecordingCanvas, RecordsEachCallWithItsMatrixAndPaintAndSkipsDroppedOnes) {
    RecordingCanvas rec;
    drawScene(rec);
    const auto& calls = rec.calls();
    const Op expected[] = {Op::DrawColor, Op::Save,    Op::DrawRect,  Op::Save,       Op::DrawRect,
                           Op::Restore,   Op::Restore, Op::SaveLayer, Op::DrawCircle, Op::Restore};
    // The loop below indexes both lists together, so a different length has to end the test here.
    ASSERT_EQ(calls.size(), std::size(expected));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].op, expected[i]) << i;
    }
    EXPECT_EQ(calls[0].blendMode, BlendMode::Src);
    EXPECT_EQ(calls[2].matrix, Matrix::translate(10, 20) * Matrix::scale(2, 2));
    EXPECT_EQ(calls[2].paint->color(), 0xFFFF0000u);
    // One local unit along x is two device pixels down from (50, 20).
    EXPECT_EQ(calls[4].matrix.mapPoint({1, 0}), (Point{50, 22}));
    EXPECT_TRUE(calls[4].paint->isAntiAlias());
    EXPECT_EQ(calls[7].rect, Rect::makeXYWH(60, 60, 20, 20));
    EXPECT_EQ(calls[7].paint->alpha(), 128);
    EXPECT_EQ(calls[8].a, (Point{70, 70}));
    EXPECT_EQ(calls[8].radius, 8);
    // The restores undid the translation and scale, so the circle's coordinates are already device
    // pixels.
    EXPECT_TRUE(calls[8].matrix.isIdentity());
    // Of the ten calls, the two saves, the layer and the three restores are left out.
    EXPECT_EQ(rec.drawCalls().size(), 4u);
}

TEST(RecordingCanvas, ReportsWhatTheCairoCanvasWasAsked) {
    RecordingCanvas rec;
    drawScene(rec);
    auto surface = RasterSurface::make({100, 100});
    ASSERT_NE(surface, nullptr);
    drawScene(surface->canvas());
    // Each recorded rectangle, mapped by its recorded matrix, is where the Cairo canvas painted it.
    int rects = 0;
    for (const DrawCall& c : rec.drawCalls()) {
        if (c.op != Op::DrawRect) {
            continue;
        }
        ++rects;
        const IRect device = c.matrix.mapRect(c.rect).round();
        // Shrinking by a pixel on each side keeps blended edge pixels out of the count. The red
        // rectangle leaves 18 by 8 pixels, the blue one 14 by 14.
        const IRect inner =
            IRect::makeLTRB(device.left + 1, device.top + 1, device.right - 1, device.bottom - 1);
        EXPECT_EQ(test::countColor(*surface, inner, c.paint->color()), inner.width() * inner.height());
        EXPECT_NE(test::colorAt(*surface, device.left - 2, device.top - 2), c.paint->color());
    }
    // Without this the test would pass even if no rectangle had been recorded.
    EXPECT_EQ(rects, 2);
    // The turned square: from x 34 to 50, y 20 to 36.
    EXPECT_EQ(test::colorAt(*surface, 42, 28), 0xFF0000FFu);
    EXPECT_EQ(test::colorAt(*surface, 0, 0), 0xFF101010u);
    // Half-transparent green over the dark background inside the layer.
    EXPECT_LE(test::channelDistance(test::colorAt(*surface, 70, 70), 0xFF088708), 1);
}

TEST(RecordingCanvas, ClipsAndImagesAreRecorded) {
    RecordingCanvas rec;
    const std::uint32_t px[4] = {1, 2, 3, 4};
    const auto image = Image::makeFromPixels(2, 2, px, 8);
    ASSERT_NE(image, nullptr);
    rec.scale(3, 3);
    rec.clipRect(Rect::makeLTRB(4, 3, 1, 2), true);
    rec.clipRegion(Region(IRect::makeWH(5, 5)));
    rec.drawImage(*image, 1, 1, {FilterMode::Linear});
    rec.drawImageNine(*image, IRect::makeLTRB(1, 1, 1, 1), Rect::makeWH(9, 9), FilterMode::Nearest);
    const auto& calls = rec.calls();
    // The scale adds no call of its own and shows up only in the matrix stored with later calls.
    ASSERT_EQ(calls.size(), 4u);
    // The clip was given with its edges swapped and is recorded sorted.
    EXPECT_EQ(calls[0].rect, Rect::makeLTRB(1, 2, 4, 3));
    EXPECT_TRUE(calls[0].antiAlias);
    // The region is kept as passed, not multiplied by the scale of 3 in force.
    EXPECT_EQ(calls[1].region, Region(IRect::makeWH(5, 5)));
    EXPECT_EQ(calls[2].image, image.get());
    // Without a source rectangle the whole 2 by 2 image is used, drawn at its own size.
    EXPECT_EQ(calls[2].src, Rect::makeWH(2, 2));
    EXPECT_EQ(calls[2].rect, Rect::makeXYWH(1, 1, 2, 2));
    EXPECT_EQ(calls[2].filter, FilterMode::Linear);
    EXPECT_EQ(calls[3].center, IRect::makeLTRB(1, 1, 1, 1));
    EXPECT_EQ(calls[3].matrix, Matrix::scale(3, 3));
    rec.clearCalls();
    EXPECT_TRUE(rec.calls().empty());
}

TEST(RecordingCanvas, RecordsTextAsGlyphsPlacedByTheirAdvances) {
    RecordingCanvas canvas;
    const Font font(std::make_shared<FixedTypeface>(0.5f, 0.75f, 0.25f), 10);
    Paint paint(0xFF336699);
    canvas.translate(3, 4);
    canvas.drawSimpleText(U"ab", 2, 12, font, paint);
    canvas.drawSimpleText(U"", 2, 12, font, paint);
    // The empty string recorded nothing.
    ASSERT_EQ(canvas.calls().size(), 1u);
    const DrawCall& call = canvas.calls()[0];
    EXPECT_EQ(call.op, Op::DrawGlyphs);
    EXPECT_EQ(call.text, std::u32string(U"ab"));
    EXPECT_EQ(call.glyphs, (std::vector<GlyphId>{1, 1}));
    // The advance is 0.5 × 10 = 5, so the second glyph stands at 2 + 5. The translation stays in
    // the matrix and is not added here.
    EXPECT_EQ(call.positions, (std::vector<Point>{{2, 12}, {7, 12}}));
    EXPECT_EQ(call.font, font);
    EXPECT_EQ(call.paint, paint);
    EXPECT_EQ(call.matrix, Matrix::translate(3, 4));
}

}  // namespace
}  // namespace qm::gfx

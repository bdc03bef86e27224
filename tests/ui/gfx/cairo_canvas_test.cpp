/*
 * Draws into small in-memory surfaces through the Canvas interface and checks the pixels that
 * result, from hairlines, layers and images to clips, save levels and text. The helpers build
 * stroke paints and surfaces, and reduce a surface to its painted rows, columns or ink bounds.
 * Many checks count exact colours, so their coordinates are chosen to fill whole pixels; where
 * blending rounds, a distance of one step is allowed. The test for dropped calls builds a
 * CairoCanvas over its own pixel vector instead, so that it can also ask whether the canvas is
 * still healthy.
 */
#include "ui/gfx/cairo_canvas.h"

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_fonts.h"
#include "tests/ui/gfx/pixel_probe.h"
#include "ui/gfx/fixed_typeface.h"
#include "ui/gfx/font_manager.h"
#include "ui/gfx/raster_surface.h"

namespace qm::gfx {
namespace {

using test::channelDistance;
using test::colorAt;
using test::countColor;
using test::countPainted;

// Opaque, so its premultiplied pixel equals the colour itself and exact counts work.
constexpr Color kRed = 0xFFFF0000;

// Width 0 asks for a hairline, which stays one device pixel wide at any scale; other widths are in
// local units and grow with the matrix.
Paint stroke(Color c, float width) {
    Paint p(c);
    p.setStyle(Paint::Style::Stroke);
    p.setStrokeWidth(width);
    return p;
}

// A refused size is recorded as a failed expectation, but the null pointer is still returned, so
// callers must pass sizes that RasterSurface::make accepts; 0 and 32768 are refused.
std::unique_ptr<RasterSurface> surface(int w, int h) {
    auto s = RasterSurface::make({w, h});
    EXPECT_NE(s, nullptr);
    return s;
}

// Rows (or columns) of the surface holding any painted pixel.
std::vector<int> paintedRows(RasterSurface& s) {
    std::vector<int> rows;
    for (int y = 0; y < s.size().height; ++y) {
        // A row counts as painted as soon as one of its pixels is not fully transparent, so a
        // faint anti-aliased fringe shows up as an extra row.
        if (countColor(s, IRect::makeXYWH(0, y, s.size().width, 1), 0) < s.size().width) {
            rows.push_back(y);
        }
    }
    return rows;
}

std::vector<int> paintedColumns(RasterSurface& s) {
    std::vector<int> cols;
    for (int x = 0; x < s.size().width; ++x) {
        if (countColor(s, IRect::makeXYWH(x, 0, 1, s.size().height), 0) < s.size().height) {
            cols.push_back(x);
        }
    }
    return cols;
}

TEST(CairoCanvas, HairlineCoversExactlyOneDevicePixelAtAnyScale) {
    struct Case {
        float scale;
        bool antiAlias;
    };
    const Case cases[] = {{1, false}, {2, false}, {1, true}, {2, true}, {0.5f, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.antiAlias ? " anti-aliased" : ""));
        auto s = surface(40, 40);
        Canvas& canvas = s->canvas();
        canvas.scale(c.scale, c.scale);
        // The end points are divided by the scale, so each case aims at the same device pixels and
        // only the line width could differ.
        Paint p = stroke(kRed, 0);
        p.setAntiAlias(c.antiAlias);
        // Device row 10 and device column 20, through pixel centres.
        canvas.drawLine({2 / c.scale, 10.5f / c.scale}, {30 / c.scale, 10.5f / c.scale}, p);
        EXPECT_EQ(paintedRows(*s), std::vector<int>{10});
        // From device x 2 to 30 the line fills columns 2 to 29, which is 28 pixels. They must be
        // full red even with anti-aliasing, because a line one pixel wide centred on y 10.5 covers
        // row 10 exactly.
        EXPECT_EQ(countColor(*s, IRect::makeXYWH(0, 10, 40, 1), kRed), 28);

        auto v = surface(40, 40);
        v->canvas().scale(c.scale, c.scale);
        v->canvas().drawLine({20.5f / c.scale, 3 / c.scale}, {20.5f / c.scale, 33 / c.scale}, p);
        EXPECT_EQ(paintedColumns(*v), std::vector<int>{20});
    }
}

TEST(CairoCanvas, StrokeWidthScalesWithTheMatrixUnlikeTheHairline) {
    auto s = surface(40, 40);
    s->canvas().scale(2, 2);
    s->canvas().drawLine({1, 5}, {15, 5}, stroke(kRed, 1));
    // Local y 5 is device y 10 and the width of 1 becomes 2, so the stroke spans 9 to 11 and fills
    // rows 9 and 10.
    EXPECT_EQ(paintedRows(*s), (std::vector<int>{9, 10}));
}

TEST(CairoCanvas, HairlineRectangleOutlineIsOnePixelWide) {
    auto s = surface(40, 40);
    s->canvas().scale(2, 2);
    // Device edges at x 4.5 and 30.5, y 6.5 and 20.5.
    s->canvas().drawRect(Rect::makeLTRB(2.25f, 3.25f, 15.25f, 10.25f), stroke(kRed, 0));
    // The outline covers columns 4 to 30 and rows 6 to 20, 27 by 15 pixels: two full rows of 27,
    // plus two columns of 13 once the shared corners are left out.
    EXPECT_EQ(countColor(*s, IRect::makeLTRB(0, 0, 40, 40), kRed), 2 * 27 + 2 * 13);
    EXPECT_EQ(colorAt(*s, 4, 12), kRed);
    EXPECT_EQ(colorAt(*s, 5, 12), 0u);
    EXPECT_EQ(colorAt(*s, 3, 12), 0u);
}

TEST(CairoCanvas, DashedStrokeLeavesGapsThatScaleWithTheMatrix) {
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        auto s = surface(100, 10);
        s->canvas().scale(scale, scale);
        Paint p = stroke(kRed, 0);
        p.setPathEffect(DashEffect::make({5, 5}, 0));
        // The line is 80 device pixels long at both scales. At scale 1 that is eight periods with
        // 5 red pixels each, at scale 2 four periods with 10 each, so 40 pixels are red either
        // way.
        s->canvas().drawLine({0, 2.25f}, {80 / scale, 2.25f}, p);
        // Local y 2.25 lands at device y 2.25 or 4.5, hence row 2 or row 4.
        const int row = scale == 1 ? 2 : 4;
        EXPECT_EQ(countColor(*s, IRect::makeXYWH(0, row, 100, 1), kRed), 40);
        // The first dash is 5 local units long.
        const int dash = int(5 * scale);
        // The last pixel of the first dash is red and the next one is empty: 4 and 5 at scale 1, 9
        // and 10 at scale 2.
        EXPECT_EQ(colorAt(*s, dash - 1, row), kRed);
        EXPECT_EQ(colorAt(*s, dash, row), 0u);
    }
}

// The colour a pixel must get from a colour-matrix layer over transparency: the matrix on the
// unpremultiplied colour, clamped, then the layer alpha.
Color expectedThroughMatrix(const ColorMatrix& m, Color in, int layerAlpha) {
    double c[4] = {redOf(in) / 255.0, greenOf(in) / 255.0, blueOf(in) / 255.0, alphaOf(in) / 255.0};
    double out[4];
    for (int r = 0; r < 4; ++r) {
        // Each matrix row holds four channel weights followed by a constant, so the sum starts
        // from the constant at index 4 of the row.
        double v = m.values[std::size_t(r * 5 + 4)];
        for (int k = 0; k < 4; ++k) {
            v += double(m.values[std::size_t(r * 5 + k)]) * c[k];
        }
        // The clamp comes before the layer alpha; the other way round, an alpha above 1 would come
        // out too strong.
        out[r] = std::clamp(v, 0.0, 1.0);
    }
    // The layer alpha already runs from 0 to 255, so it takes the place of the factor 255: a
    // matrix alpha of 1 under a layer alpha of 128 gives 128.
    return argb(std::uint8_t(std::lround(out[3] * layerAlpha)), std::uint8_t(std::lround(out[0] * 255)),
                std::uint8_t(std::lround(out[1] * 255)), std::uint8_t(std::lround(out[2] * 255)));
}

TEST(CairoCanvas, ColorMatrixLayerMapsKnownColorsAsComputed) {
    // Half the luma weights scaled by a tint, plus half a background colour: a disabled look.
    ColorMatrix greyed;
    // The background share sits in the alpha column, not in the constant one, so it fades with the
    // source alpha. For opaque white the red row gives 0.5 * 1.0625 + 0.0625 = 0.59375, which is
    // 151 of 255; green gives 0.25 + 0.125 = 0.375, which is 96; blue gives 0.75 + 0.25 = 1, which
    // is 255. The last row passes alpha through.
    greyed.values = {0.1063f * 1.0625f,
                     0.3576f * 1.0625f,
                     0.0361f * 1.0625f,
                     0.5f * 0x20 / 256.f,
                     0,
                     0.1063f * 0.5f,
                     0.3576f * 0.5f,
                     0.0361f * 0.5f,
                     0.5f * 0x40 / 256.f,
                     0,
                     0.1063f * 1.5f,
                     0.3576f * 1.5f,
                     0.0361f * 1.5f,
                     0.5f * 0x80 / 256.f,
                     0,
                     0,
                     0,
                     0,
                     1,
                     0};
    // The two colours with partial alpha would come out wrong if the matrix were applied to
    // premultiplied channels; for opaque colours both ways agree.
    const Color colors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000,
                            0xFF3A6EA5, 0x80FF8000, 0x40FFFFFF, 0xFFFFA500};
    for (int layerAlpha : {255, 128}) {
        SCOPED_TRACE(layerAlpha);
        auto s = surface(10 * int(std::size(colors)), 10);
        Canvas& canvas = s->canvas();
        Paint layer;
        layer.setColorFilter(greyed);
        layer.setAlpha(std::uint8_t(layerAlpha));
        // The squares go into the layer with plain paints. The matrix and the alpha act on the
        // finished layer when restore puts it down.
        canvas.saveLayer(nullptr, &layer);
        for (std::size_t i = 0; i < std::size(colors); ++i) {
            canvas.drawRect(Rect::makeXYWH(float(i) * 10, 0, 10, 10), Paint(colors[i]));
        }
        canvas.restore();
        for (std::size_t i = 0; i < std::size(colors); ++i) {
            SCOPED_TRACE(testing::Message() << std::hex << colors[i]);
            const Color expected = expectedThroughMatrix(greyed, colors[i], layerAlpha);
            // Compare premultiplied pixels: that is what lands on the screen.
            EXPECT_LE(channelDistance(s->pixelAt(int(i) * 10 + 5, 5), premultiply(expected)), 1);
        }
    }
}

TEST(CairoCanvas, LayerKeepsItsPixelsUntilRestoreAndStaysInItsBounds) {
    auto s = surface(30, 30);
    Canvas& canvas = s->canvas();
    canvas.drawRect(Rect::makeWH(30, 30), Paint(0xFF0000FF));
    Paint half;
    half.setAlpha(128);
    const Rect bounds = Rect::makeXYWH(0, 0, 15, 30);
    canvas.saveLayer(&bounds, &half);
    canvas.drawRect(Rect::makeWH(30, 30), Paint(0xFFFF0000));
    // Inside the layer the red is opaque: two draws do not stack their alpha.
    canvas.drawRect(Rect::makeWH(30, 30), Paint(0xFFFF0000));
    canvas.restore();
    // Red at 128 of 255 over blue leaves about 128 red and 127 blue. Had the two draws each been
    // blended at half alpha, red would be near 192.
    EXPECT_LE(channelDistance(colorAt(*s, 5, 5), 0xFF80007F), 1);
    // The red rectangles cover this pixel too, but it lies right of the layer bounds, so the blue
    // stays.
    EXPECT_EQ(colorAt(*s, 20, 5), 0xFF0000FFu);
}

TEST(CairoCanvas, NinePatchCornersKeepTheirSize) {
    // 9 x 9 picture with 3-pixel corners: red, green, blue, yellow; white edges, grey centre.
    std::vector<std::uint32_t> px(81);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            // cx and cy tell whether the pixel is in an outer band of columns or rows: in both it
            // is a corner, in one an edge, in neither the centre.
            const bool cx = x < 3 || x >= 6, cy = y < 3 || y >= 6;
            Color c = cx && cy
                          ? (x < 3 ? (y < 3 ? 0xFFFF0000 : 0xFF00FF00) : (y < 3 ? 0xFF0000FF : 0xFFFFFF00))
                          : (cx || cy ? 0xFFFFFFFF : 0xFF808080);
            px[std::size_t(y * 9 + x)] = c;
        }
    }
    // A row is 9 pixels of 4 bytes, hence 36.
    const auto image = Image::makeFromPixels(9, 9, px.data(), 36);
    ASSERT_NE(image, nullptr);
    struct Case {
        Rect dst;
        FilterMode filter;
    };
    // The last case draws the picture at its own size, where nothing stretches and the same counts
    // must still hold.
    const Case cases[] = {{Rect::makeXYWH(2, 2, 40, 20), FilterMode::Nearest},
                          {Rect::makeXYWH(5, 1, 21, 45), FilterMode::Linear},
                          {Rect::makeXYWH(0, 0, 9, 9), FilterMode::Nearest}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dst.width() << "x" << c.dst.height());
        auto s = surface(50, 50);
        // The centre from 3 to 6 leaves a 3-pixel margin on each side of the picture.
        s->canvas().drawImageNine(*image, IRect::makeLTRB(3, 3, 6, 6), c.dst, c.filter);
        const IRect d = c.dst.round();
        EXPECT_EQ(countColor(*s, IRect::makeXYWH(d.left, d.top, 3, 3), 0xFFFF0000), 9);
        EXPECT_EQ(countColor(*s, IRect::makeXYWH(d.right - 3, d.top, 3, 3), 0xFF0000FF), 9);
        EXPECT_EQ(countColor(*s, IRect::makeXYWH(d.left, d.bottom - 3, 3, 3), 0xFF00FF00), 9);
        EXPECT_EQ(countColor(*s, IRect::makeXYWH(d.right - 3, d.bottom - 3, 3, 3), 0xFFFFFF00), 9);
        // Corner colours do not spread beyond their 3 x 3 pixels.
        EXPECT_EQ(countColor(*s, IRect::makeWH(50, 50), 0xFFFF0000), 9);
        // Edges stretch along their side, the centre along both.
        EXPECT_EQ(countColor(*s, IRect::makeLTRB(d.left + 3, d.top, d.right - 3, d.top + 3), 0xFFFFFFFF),
                  3 * (d.width() - 6));
        // For the 40 x 20 case the centre is 34 x 14, so 476 pixels of exact grey; linear
        // filtering must not mix in the white edges either.
        EXPECT_EQ(
            countColor(*s, IRect::makeLTRB(d.left + 3, d.top + 3, d.right - 3, d.bottom - 3), 0xFF808080),
            (d.width() - 6) * (d.height() - 6));
        // The painted area equals the whole destination, so there are no gaps between the nine
        // parts and nothing falls outside.
        EXPECT_EQ(countPainted(*s), d.width() * d.height());
    }

    // Smaller than the corners: they shrink in proportion and the centre disappears.
    auto small = surface(10, 10);
    small->canvas().drawImageNine(*image, IRect::makeLTRB(3, 3, 6, 6), Rect::makeWH(4, 4),
                                  FilterMode::Nearest);
    // Two 3-pixel corners need 6 pixels but only 4 are there, so each shrinks to 2 and the red one
    // fills 2 x 2.
    EXPECT_EQ(countColor(*small, IRect::makeWH(2, 2), 0xFFFF0000), 4);
    EXPECT_EQ(countColor(*small, IRect::makeWH(10, 10), 0xFF808080), 0);
    EXPECT_EQ(countPainted(*small), 16);
}

TEST(CairoCanvas, NearestSamplingKeepsHardEdgesAndLinearBlends) {
    const std::uint32_t px[2] = {0xFF000000, 0xFFFFFFFF};
    const auto image = Image::makeFromPixels(2, 1, px, 8);
    ASSERT_NE(image, nullptr);
    auto redOfPixel = [](RasterSurface& s, int x) { return int(redOf(colorAt(s, x, 0))); };

    auto nearest = surface(20, 1);
    // Each source pixel is stretched to ten columns, so the change comes between columns 9 and 10.
    nearest->canvas().drawImageRect(*image, Rect::makeWH(20, 1), {FilterMode::Nearest});
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(redOfPixel(*nearest, x), x < 10 ? 0 : 255) << x;
    }

    auto linear = surface(20, 1);
    // The centres of the two source pixels land at x 5 and 15. The columns between them blend, and
    // those outside hold the plain end colours.
    linear->canvas().drawImageRect(*image, Rect::makeWH(20, 1), {FilterMode::Linear});
    int between = 0;
    for (int x = 0; x < 20; ++x) {
        const int v = redOfPixel(*linear, x);
        // The comparison adds 1 for each column that is neither black nor white.
        between += v > 0 && v < 255;
        if (x > 0) {
            // Red may only rise from left to right; a drop would mean the blend overshoots or is
            // put together in the wrong order.
            EXPECT_GE(v, redOfPixel(*linear, x - 1)) << x;
        }
    }
    // Blends where the two source pixels meet, plain colour at both ends.
    EXPECT_GE(between, 8);
    EXPECT_EQ(redOfPixel(*linear, 0), 0);
    EXPECT_EQ(redOfPixel(*linear, 19), 255);
}

TEST(CairoCanvas, ImageSourceRectangleAndPaintAlpha) {
    const std::uint32_t px[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const auto image = Image::makeFromPixels(4, 1, px, 16);
    ASSERT_NE(image, nullptr);
    auto s = surface(8, 2);
    Paint half;
    half.setAlpha(128);
    // Only the green and blue pixels, two device pixels each; linear sampling stays inside them.
    s->canvas().drawImageRect(*image, Rect::makeLTRB(1, 0, 3, 1), Rect::makeWH(4, 2), {FilterMode::Linear},
                              &half);
    // The first column is pure green at half alpha: red from the pixel left of the source
    // rectangle must not bleed in, nor white at the other end.
    EXPECT_LE(channelDistance(colorAt(*s, 0, 0), 0x8000FF00), 1);
    EXPECT_LE(channelDistance(colorAt(*s, 3, 1), 0x800000FF), 1);
    EXPECT_EQ(countPainted(*s), 8);
    // A source reaching past the picture keeps its scale: the part outside draws nothing.
    auto past = surface(8, 1);
    past->canvas().drawImageRect(*image, Rect::makeLTRB(2, 0, 6, 1), Rect::makeWH(8, 1),
                                 {FilterMode::Nearest});
    // Four source units over 8 pixels make 2 pixels each: blue in columns 0 and 1, white in 2 and
    // 3. Columns 4 to 7 match source 4 to 6, beyond the picture, and stay empty.
    EXPECT_EQ(colorAt(*past, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(colorAt(*past, 3, 0), 0xFFFFFFFFu);
    EXPECT_EQ(countPainted(*past), 4);
}

TEST(CairoCanvas, DroppedCallsLeaveTheCanvasDrawing) {
    const Paint red(kRed);
    Path bad;
    // Only the middle point is unusable, yet the whole path is to be dropped.
    bad.moveTo(0, 0).lineTo(NAN, 5).lineTo(5, 5);
    const std::uint32_t px = 0xFF00FF00;
    const auto image = Image::makeFromPixels(1, 1, &px, 4);
    ASSERT_NE(image, nullptr);
    struct Case {
        const char* name;
        std::function<void(Canvas&)> call;
    };
    // The single matrix and clip calls are not wrapped in save and restore, so they must leave the
    // state as it was: a changed matrix or clip would spoil the rectangle that the loop draws
    // afterwards.
    const Case cases[] = {
        {"translate NaN", [](Canvas& c) { c.translate(NAN, 0); }},
        {"scale infinite", [](Canvas& c) { c.scale(INFINITY, 1); }},
        {"rotate NaN", [](Canvas& c) { c.rotate(NAN); }},
        {"concat non-finite", [](Canvas& c) { c.concat(Matrix::makeAll(1, 0, NAN, 0, 1, 0)); }},
        {"overflowing scale",
         [&](Canvas& c) {
             // One scale by 1e30 still fits a float, but two make 1e60, past the largest float of
             // about 3.4e38. The restore must then bring back a usable matrix.
             c.save();
             c.scale(1e30f, 1e30f);
             c.scale(1e30f, 1e30f);
             c.drawRect(Rect::makeXYWH(1, 1, 1, 1), red);
             c.restore();
         }},
        {"rectangle NaN", [&](Canvas& c) { c.drawRect(Rect::makeLTRB(0, 0, NAN, 10), red); }},
        {"path NaN", [&](Canvas& c) { c.drawPath(bad, red); }},
        {"circle infinite radius",
         [&](Canvas& c) {
             c.drawCircle({5, 5}, INFINITY, red);
         }},
        {"line infinite",
         [&](Canvas& c) {
             c.drawLine({0, 0}, {INFINITY, 3}, red);
         }},
        {"clip NaN", [](Canvas& c) { c.clipRect(Rect::makeLTRB(NAN, 0, 3, 3)); }},
        {"image into NaN", [&](Canvas& c) { c.drawImageRect(*image, Rect::makeLTRB(0, 0, 3, NAN)); }},
        {"layer with NaN bounds",
         [](Canvas& c) {
             const Rect b = Rect::makeLTRB(0, NAN, 1, 1);
             c.saveLayer(&b, nullptr);
             c.restore();
         }},
        {"flattening matrix",
         [&](Canvas& c) {
             // A scale of 0 in x squeezes shapes to no width and cannot be inverted. Draws and
             // clips under it must paint nothing, and the clip must end with the restore.
             c.save();
             c.scale(0, 1);
             c.drawRect(Rect::makeWH(30, 30), red);
             c.clipRect(Rect::makeWH(30, 30));
             c.drawCircle({3, 3}, 2, red);
             c.restore();
         }},
        {"too many restores", [](Canvas& c) { c.restore(), c.restore(); }},
        {"zero dash count on a long line",
         [](Canvas& c) {
             Paint dashed = stroke(0xFF0000FF, 0);
             // A period of 2e-6 over a length of 1e6 would mean 5e11 dashes, so walking through
             // them one by one would never finish in practice.
             dashed.setPathEffect(DashEffect::make({1e-6f, 1e-6f}, 0));
             // Moves the line to row 40, below the 40 rows that the loop inspects, because this
             // call may leave ink. The opposite translate afterwards puts the matrix back.
             c.translate(0, 40);
             c.drawLine({0, 0.5f}, {1e6f, 0.5f}, dashed);
             c.translate(0, -40);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> pixels(50 * 50);
        {
            // The canvas draws straight into the vector, with 200 bytes for a row of 50 pixels.
            // The vector is declared outside the block so that it outlives the canvas.
            CairoCanvas canvas(pixels.data(), {50, 50}, 200);
            c.call(canvas);
            EXPECT_TRUE(canvas.isHealthy());
            // Counts the non-zero pixels in the first 40 rows, before the valid rectangle is
            // drawn.
            const int before =
                int(std::count_if(pixels.begin(), pixels.begin() + 40 * 50, [](auto p) { return p; }));
            EXPECT_EQ(before, 0);
            canvas.drawRect(Rect::makeXYWH(10, 10, 10, 10), red);
            canvas.flush();
            EXPECT_TRUE(canvas.isHealthy());
        }
        EXPECT_EQ(pixels[15 * 50 + 15], kRed);
        // Exactly the 10 x 10 rectangle and nothing else: fewer would mean a leftover clip or
        // matrix, more would mean ink from the dropped call.
        EXPECT_EQ(std::count(pixels.begin(), pixels.begin() + 40 * 50, kRed), 100);
    }
}

TEST(CairoCanvas, GeometryFarBeyondTheSurfaceDrawsItsVisiblePart) {
    struct Case {
        const char* name;
        float scale;
        Rect rect;
        bool stroked;
        // Number of pure red pixels out of 50 x 50. A rectangle from column 10 and rows 10 to 19
        // gives 40 * 10 = 400, and one running off both sides gives 50 * 10 = 500. The outline has
        // 40 pixels in row 10 and 39 more in column 10 below it.
        int painted;
    };
    const Case cases[] = {
        {"covers everything", 1, Rect::makeLTRB(0, 0, 1e9f, 1e9f), false, 2500},
        {"runs off to the right", 1, Rect::makeLTRB(10, 10, 1e9f, 20), false, 400},
        {"both ways", 1, Rect::makeLTRB(-1e12f, 10, 1e12f, 20), false, 500},
        {"scaled far away", 1e30f, Rect::makeLTRB(1, 1, 2, 2), false, 0},
        {"far away", 1, Rect::makeXYWH(1e8f, 1e8f, 5, 5), false, 0},
        // Only the top edge at row 10 is on the surface: one row from column 10 on.
        {"outline running off", 1, Rect::makeLTRB(10.5f, 10.5f, 1e9f, 1e9f), true, 40 + 39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Anti-aliasing must not change the counts, because the visible edges of the fills lie on
        // whole pixels and the hairlines run through pixel centres.
        for (bool aa : {false, true}) {
            auto s = surface(50, 50);
            s->canvas().scale(c.scale, c.scale);
            Paint p = c.stroked ? stroke(kRed, 0) : Paint(kRed);
            p.setAntiAlias(aa);
            s->canvas().drawRect(c.rect, p);
            EXPECT_EQ(countColor(*s, IRect::makeWH(50, 50), kRed), c.painted);
        }
    }
}

TEST(CairoCanvas, HugeClipsAndLayerBoundsKeepTheirVisiblePart) {
    auto s = surface(50, 50);
    Canvas& canvas = s->canvas();
    // The region is 4,000,000,000 wide, more than a 32-bit int can hold, so its width must not be
    // computed in one before it is cut to the surface.
    canvas.clipRegion(Region(IRect::makeLTRB(-2000000000, 10, 2000000000, 2000000000)));
    const Rect bounds = Rect::makeLTRB(-1e12f, -1e12f, 1e12f, 1e12f);
    Paint half;
    half.setAlpha(128);
    canvas.saveLayer(&bounds, &half);
    canvas.drawColor(kRed);
    canvas.restore();
    // The clip starts at row 10, which leaves 40 rows of 50 pixels; neither huge rectangle may
    // shrink that part.
    EXPECT_EQ(countPainted(*s), 40 * 50);
    EXPECT_LE(channelDistance(colorAt(*s, 25, 25), 0x80FF0000), 1);
}

TEST(CairoCanvas, FlatteningMatrixIsKeptSoThatRestoringItWorks) {
    auto s = surface(20, 20);
    Canvas& canvas = s->canvas();
    // This matrix maps the whole plane to one point and has no inverse. The canvas has to remember
    // it and draw nothing, without getting stuck, until resetMatrix replaces it.
    canvas.scale(0, 0);
    canvas.drawRect(Rect::makeWH(20, 20), Paint(kRed));
    EXPECT_EQ(countPainted(*s), 0);
    canvas.resetMatrix();
    canvas.translate(5, 5);
    canvas.drawRect(Rect::makeWH(2, 2), Paint(kRed));
    // The translate after the reset starts from the identity, so the square lands at (5, 5) in its
    // full size.
    EXPECT_EQ(countColor(*s, IRect::makeXYWH(5, 5, 2, 2), kRed), 4);
    EXPECT_EQ(countPainted(*s), 4);
}

TEST(CairoCanvas, OversizedSurfacesAreRefused) {
    // Cairo image surfaces go up to 32767 pixels a side, so 32768 is the first size refused, and
    // 32767 below must still work.
    EXPECT_EQ(RasterSurface::make({32768, 1}), nullptr);
    EXPECT_EQ(RasterSurface::make({1, 40000}), nullptr);
    EXPECT_EQ(RasterSurface::make({0, 10}), nullptr);
    auto s = surface(4, 4);
    // Surfaces made through a canvas follow the same limit as those made directly.
    EXPECT_EQ(s->canvas().makeSurface({1, 32768}), nullptr);
    auto layer = s->canvas().makeSurface({32767, 1});
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->size(), (ISize{32767, 1}));
}

TEST(CairoCanvas, ClipsAndDrawColor) {
    auto s = surface(20, 20);
    Canvas& canvas = s->canvas();
    canvas.drawColor(0xFF0000FF);
    canvas.save();
    canvas.scale(2, 2);
    // Device pixels, whatever the matrix: the region's own rectangles.
    Region region(IRect::makeXYWH(0, 0, 4, 4));
    region.op(IRect::makeXYWH(10, 10, 2, 2), Region::Op::Union);
    canvas.clipRegion(region);
    // Src replaces the blue instead of blending, so the pixels hold exactly this half-transparent
    // red.
    canvas.drawColor(0x80FF0000, BlendMode::Src);
    canvas.restore();
    EXPECT_EQ(colorAt(*s, 3, 3), 0x80FF0000u);
    EXPECT_EQ(colorAt(*s, 11, 11), 0x80FF0000u);
    EXPECT_EQ(colorAt(*s, 5, 5), 0xFF0000FFu);
    // The two squares of the region hold 16 + 4 = 20 pixels; had the scale of 2 applied to them,
    // there would be 80.
    EXPECT_EQ(countColor(*s, IRect::makeWH(20, 20), 0x80FF0000), 20);

    // Source-over blends the half-transparent colour.
    canvas.drawColor(0x80FF0000);
    EXPECT_LE(channelDistance(colorAt(*s, 5, 5), 0xFF80007F), 1);

    // A clip edge halfway through pixels: hard without anti-aliasing, half covered with it.
    for (bool aa : {false, true}) {
        auto c = surface(10, 1);
        // The left edge at 2.5 cuts pixel 2 in half, while the right edge at 7 falls on a pixel
        // boundary and leaves pixel 7 empty.
        c->canvas().clipRect(Rect::makeLTRB(2.5f, 0, 7, 1), aa);
        c->canvas().drawColor(kRed);
        const Color edge = colorAt(*c, 2, 0);
        if (aa) {
            EXPECT_NEAR(alphaOf(edge), 128, 2);
        } else {
            // Without anti-aliasing the half-covered pixel may go either way, but it must not be
            // partly red.
            EXPECT_TRUE(edge == 0 || edge == kRed);
        }
        EXPECT_EQ(colorAt(*c, 3, 0), kRed);
        EXPECT_EQ(colorAt(*c, 7, 0), 0u);
    }
}

TEST(CairoCanvas, SaveAndRestoreBringBackMatrixAndClip) {
    auto s = surface(20, 20);
    Canvas& canvas = s->canvas();
    EXPECT_EQ(canvas.saveCount(), 1);
    // save returns the count from before the call, here 1, so restoreToCount(outer) undoes this
    // level and the one nested in it.
    const int outer = canvas.save();
    canvas.translate(10, 10);
    canvas.clipRect(Rect::makeWH(5, 5));
    canvas.save();
    canvas.rotate(90);
    EXPECT_EQ(canvas.saveCount(), 3);
    canvas.restoreToCount(outer);
    EXPECT_EQ(canvas.saveCount(), 1);
    EXPECT_TRUE(canvas.totalMatrix().isIdentity());
    // Filling all 400 pixels shows that the 5 x 5 clip is gone, which the matrix check alone would
    // not.
    canvas.drawRect(Rect::makeWH(20, 20), Paint(kRed));
    EXPECT_EQ(countColor(*s, IRect::makeWH(20, 20), kRed), 400);
}

TEST(CairoCanvas, ClipsOfSavesThatDrewNothingAreGoneAndTheOthersStillHold) {
    // Saves and clips reach Cairo only when something is drawn under them: the drawing must still
    // see exactly the clips in force, whichever levels drew.
    constexpr Color kBlue = 0xFF0000FF;
    constexpr Color kYellow = 0xFFFFFF00;
    auto s = surface(20, 1);
    Canvas& canvas = s->canvas();
    canvas.save();
    canvas.clipRect(Rect::makeLTRB(0, 0, 12, 1));
    canvas.save();
    // Nothing is drawn at this level, so its clip to columns 0 and 1 must leave no trace in the
    // draws that follow.
    canvas.clipRect(Rect::makeLTRB(0, 0, 2, 1));
    canvas.save();
    canvas.translate(5, 0);
    canvas.restore();
    canvas.restore();
    canvas.save();
    canvas.clipRect(Rect::makeLTRB(4, 0, 20, 1));
    // The clips in force are 0 to 12 and 4 to 20, so red fills columns 4 to 11.
    canvas.drawRect(Rect::makeWH(20, 1), Paint(kRed));
    canvas.save();
    // Another clip without a draw, this time nested in a level that has already drawn.
    canvas.clipRect(Rect::makeLTRB(0, 0, 1, 1));
    canvas.restore();
    canvas.restore();
    // Only the outer clip to 12 is left, so blue reaches columns 0 to 3, which the clip starting
    // at 4 had kept out.
    canvas.drawRect(Rect::makeWH(4, 1), Paint(kBlue));
    canvas.restore();
    // With the outer clip gone as well, columns 12 to 19 can be painted at last.
    canvas.drawRect(Rect::makeLTRB(12, 0, 20, 1), Paint(kYellow));
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(colorAt(*s, x, 0), x < 4 ? kBlue : x < 12 ? kRed : kYellow) << x;
    }
}

TEST(CairoCanvas, AClipADrawLiesWithinStillCutsTheNextDraw) {
    // A filled rectangle or a copied picture inside the pending clips is drawn without them; each
    // case ends with a draw the clips do cut, which must come out as if the clips were given first.
    const std::uint32_t dot[4] = {0x80FF0000, 0xFF00FF00, 0xFF0000FF, 0x40FFFFFF};
    const auto picture = Image::makeFromPixels(2, 2, dot, 8);
    // The picture at (4, 2) covers rows 2 and 3, and its clip starts at y 2.5, so row 2 is only
    // half inside. That draw does need the clip, unlike the picture at (4, 3).
    const struct {
        const char* name;
        std::function<void(Canvas&)> clip;
        std::function<void(Canvas&)> inside;
    } cases[] = {
        {"whole pixels", [](Canvas& c) { c.clipRect(Rect::makeLTRB(2, 2, 10, 9), true); },
         [](Canvas& c) { c.drawRect(Rect::makeLTRB(3, 3, 9, 8), Paint(kRed)); }},
        {"parts of pixels", [](Canvas& c) { c.clipRect(Rect::makeLTRB(2.5f, 2.25f, 9.5f, 8.75f), true); },
         [](Canvas& c) { c.drawRect(Rect::makeLTRB(2.5f, 3, 9, 8), Paint(kRed)); }},
        {"a picture", [](Canvas& c) { c.clipRect(Rect::makeLTRB(2, 2.5f, 10, 9), true); },
         [&](Canvas& c) { c.drawImage(*picture, 4, 3); }},
        {"a picture at the clip's partial edge",
         [](Canvas& c) { c.clipRect(Rect::makeLTRB(2, 2.5f, 10, 9), true); },
         [&](Canvas& c) { c.drawImage(*picture, 4, 2); }},
        {"a region", [](Canvas& c) { c.clipRegion(Region(IRect::makeLTRB(1, 1, 8, 12))); },
         [&](Canvas& c) { c.drawImage(*picture, 5, 5); }},
        {"a scaled clip",
         [](Canvas& c) {
             // The clip becomes 1.5 to 9 in device pixels. The inverse scale then undoes the
             // matrix, so the rectangle from 2 to 8 is in device pixels and inside the clip.
             c.scale(1.5f, 1.5f);
             c.clipRect(Rect::makeLTRB(1, 1, 6, 6), true);
             c.scale(1 / 1.5f, 1 / 1.5f);
         },
         [](Canvas& c) { c.drawRect(Rect::makeLTRB(2, 2, 8, 8), Paint(kRed)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Indexed by givenFirst: 0 is the run with the clips still pending, 1 the run where they
        // were applied before the first draw.
        std::vector<std::uint32_t> drawn[2];
        for (const bool givenFirst : {false, true}) {
            auto s = surface(14, 14);
            Canvas& canvas = s->canvas();
            canvas.save();
            c.clip(canvas);
            if (givenFirst) {
                // Draws nothing, but gives Cairo every pending clip.
                canvas.drawColor(kTransparent);
            }
            c.inside(canvas);
            // Covers the whole surface, so the clips have to cut it; half transparent, so the
            // earlier draw still shows through and is compared too.
            canvas.drawRect(Rect::makeWH(14, 14), Paint(0x800000FF));
            canvas.restore();
            // This corner lies outside the clip of each case, so the draw also compares how both
            // runs leave the clip after the restore.
            canvas.drawRect(Rect::makeLTRB(12, 12, 14, 14), Paint(kRed));
            // Copies the pixels out, since the surface goes away at the end of this pass.
            drawn[givenFirst].assign(s->pixels(), s->pixels() + 14 * 14);
        }
        EXPECT_EQ(drawn[0], drawn[1]);
        EXPECT_EQ(drawn[0][0], 0u) << "the level's last draw is clipped";
        // Pixel (5, 5) is inside the clip of each case, which rules out two equal but empty
        // results.
        EXPECT_NE(drawn[0][5 * 14 + 5], 0u);
    }
}

TEST(CairoCanvas, ColorFilterOnAPaintAppliesToShapesAndImages) {
    ColorMatrix redToGreen;
    // The second row makes green from the incoming red and the last keeps alpha, so opaque red
    // turns into opaque green.
    redToGreen.values = {0, 0, 0, 0, 0,  //
                         1, 0, 0, 0, 0,  //
                         0, 0, 0, 0, 0,  //
                         0, 0, 0, 1, 0};
    Paint p(kRed);
    p.setColorFilter(redToGreen);
    auto s = surface(4, 1);
    s->canvas().drawRect(Rect::makeWH(2, 1), p);
    const std::uint32_t px[2] = {kRed, kRed};
    const auto image = Image::makeFromPixels(2, 1, px, 8);
    ASSERT_NE(image, nullptr);
    // Here the red comes from the picture's pixels, not from the paint's colour. They fill columns
    // 2 and 3 beside the rectangle, which makes four green pixels in all.
    s->canvas().drawImage(*image, 2, 0, {}, &p);
    EXPECT_EQ(countColor(*s, IRect::makeWH(4, 1), 0xFF00FF00), 4);
}

// Bounds of the pixels that are not transparent; empty when none is painted.
IRect inkBounds(RasterSurface& s) {
    IRect ink;
    for (int y = 0; y < s.size().height; ++y) {
        for (int x = 0; x < s.size().width; ++x) {
            if (s.pixelAt(x, y) != 0) {
                // ink starts out empty, so the first join has to take over the pixel's rectangle
                // and not stretch it to the origin.
                ink.join(IRect::makeXYWH(x, y, 1, 1));
            }
        }
    }
    return ink;
}

Font robotoFont(float size) {
    // Loads the face from the test's own font file, so the measurements do not depend on the fonts
    // installed on the machine.
    return Font(FontManager::instance().makeFromFile(qm::test::robotoFile("Roboto-Regular"), 0), size);
}

TEST(CairoCanvasText, DrawsGlyphInkWhereTheFontMeasuresIt) {
    struct Case {
        float scale;
        float size;
    };
    for (const Case c : {Case{1, 20}, Case{2, 12}, Case{1.5f, 16}}) {
        const Font font = robotoFont(c.size);
        Rect measured;
        font.measureText(U"Hq", &measured);
        auto s = surface(200, 120);
        s->canvas().scale(c.scale, c.scale);
        s->canvas().drawSimpleText(U"Hq", 10, 40, font, Paint(kRed));
        // measureText gives bounds relative to the text origin. They are moved to (10, 40) in
        // local units and then multiplied by the scale to compare with device pixels.
        const Rect expected = measured.makeOffset(10, 40);
        const IRect ink = inkBounds(*s);
        ASSERT_FALSE(ink.isEmpty()) << c.scale;
        EXPECT_NEAR(ink.left, expected.left * c.scale, 1.5f) << c.scale;
        EXPECT_NEAR(ink.top, expected.top * c.scale, 1.5f) << c.scale;
        EXPECT_NEAR(ink.right, expected.right * c.scale, 1.5f) << c.scale;
        EXPECT_NEAR(ink.bottom, expected.bottom * c.scale, 1.5f) << c.scale;
        // Some pixels must be full red, so faint ink in the right place is not enough.
        EXPECT_GT(countColor(*s, ink, kRed), 10);
    }
}

TEST(CairoCanvasText, SyntheticBoldDrawsHeavierStrokesAtTheSameAdvance) {
    Font font = robotoFont(24);
    auto regular = surface(200, 40);
    regular->canvas().drawSimpleText(U"Install", 2, 30, font, Paint(kBlack));
    // Measured before setEmbolden, because the same font object is changed for the second drawing.
    const float regularWidth = font.measureText(U"Install");
    font.setEmbolden(true);
    auto bold = surface(200, 40);
    bold->canvas().drawSimpleText(U"Install", 2, 30, font, Paint(kBlack));
    // Bold must paint over 10 percent more pixels, so a stray fringe pixel does not pass for a
    // heavier stroke.
    EXPECT_GT(countPainted(*bold), countPainted(*regular) * 11 / 10);
    EXPECT_NEAR(font.measureText(U"Install"), regularWidth, regularWidth * 0.05f);
}

TEST(CairoCanvasText, AFaceWithoutOutlinesDrawsItsGlyphBoxes) {
    // At size 8 the three factors give boxes 4 wide, reaching 6 above and 2 below the baseline.
    // With the baseline at y 10 that is rows 4 to 11.
    const Font font(std::make_shared<FixedTypeface>(0.5f, 0.75f, 0.25f), 8);
    auto s = surface(40, 20);
    s->canvas().drawSimpleText(U"abc", 4, 10, font, Paint(kRed));
    // Three boxes of 4 x 8 side by side: (4, 4) to (16, 12).
    EXPECT_EQ(inkBounds(*s), IRect::makeLTRB(4, 4, 16, 12));
    // The boxes are filled solid and touch each other, so the whole 12 x 8 area is red.
    EXPECT_EQ(countColor(*s, IRect::makeLTRB(4, 4, 16, 12), kRed), 12 * 8);
}

TEST(CairoCanvasText, TextFarOffTheSurfaceOrUnusableDrawsNothing) {
    const Font font = robotoFont(12);
    auto s = surface(50, 50);
    // Cairo keeps coordinates in 24.8 fixed point, which ends near 8.4 million, so 3e7 cannot be
    // passed on as it is and must not wrap back onto the surface.
    s->canvas().drawSimpleText(U"far", 3e7f, 20, font, Paint(kRed));
    s->canvas().drawSimpleText(U"far", -3e7f, 20, font, Paint(kRed));
    s->canvas().drawSimpleText(U"nan", std::nanf(""), 20, font, Paint(kRed));
    s->canvas().drawSimpleText(U"", 5, 20, font, Paint(kRed));
    EXPECT_EQ(countPainted(*s), 0);
}

}  // namespace
}  // namespace qm::gfx

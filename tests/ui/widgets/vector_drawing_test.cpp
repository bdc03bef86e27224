/*
 * Checks VectorDrawing twice over: by the sizes and margins it reports, and by the pixels it
 * paints. A test passes operation bytes built with VecBytes, or SVG text, to the same constructor;
 * attached() puts the drawing under a UI root and runs the updates, and render() then calls draw()
 * on a raster surface with no UI painting in between. Heights in the byte form run upward from the
 * bottom edge, while pixel rows run downward, so expected pixels are mirrored vertically against
 * the operands.
 */
#include "ui/widgets/vector_drawing.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "tests/ui/core/component_fixture.h"
#include "tests/ui/gfx/pixel_probe.h"
#include "tests/ui/widgets/vec_bytes.h"
#include "ui/gfx/raster_surface.h"

namespace qm {
namespace {

using gfx::test::colorAt;
using test::VecBytes;

// A drawing attached to a UI, after one update pass.
boost::shared_ptr<VectorDrawing> attached(const boost::shared_ptr<UI>& ui, std::string_view bytes) {
    auto d = boost::make_shared<VectorDrawing>(bytes);
    ui->root()->addChild(d);
    ui->processPendingUpdates();
    return d;
}

// Draws onto a new surface of w by h pixels. The drawing applies its own scale, so a caller must
// make the surface large enough for the scaled size. The tests read alpha 0 as a pixel that
// nothing was painted on.
std::unique_ptr<gfx::RasterSurface> render(VectorDrawing& d, int w, int h) {
    auto surface = gfx::RasterSurface::make({w, h});
    d.draw(surface->canvas());
    return surface;
}

TEST(VectorDrawing, EmptyDrawingTakesNoSpaceAndIsCached) {
    const auto ui = testing::makeUI();
    const auto d = attached(ui, "");
    EXPECT_EQ(d->fixedSize(), (gfx::Size{0, 0}));
    EXPECT_EQ(d->size(), (gfx::Size{0, 0}));
    EXPECT_EQ(d->paintMargin(), 0);
    EXPECT_TRUE(d->isCached());
}

TEST(VectorDrawing, ScaleFixesTheSize) {
    const auto ui = testing::makeUI();
    const auto d = attached(ui, VecBytes(16, 16).str());
    EXPECT_EQ(d->size(), (gfx::Size{16, 16}));
    // 16 * 1.75 = 28 on both sides. The new size is read only after the update pass below.
    d->setProperty(d->scale, 1.75f);
    ui->processPendingUpdates();
    EXPECT_EQ(d->fixedSize(), (gfx::Size{28, 28}));
    EXPECT_EQ(d->size(), (gfx::Size{28, 28}));
}

TEST(VectorDrawing, PaintMarginFollowsTheWidestStroke) {
    struct Case {
        const char* name;
        std::string bytes;
        int margin;
    };
    // The expected margin is the widest stroke plus 2, brought up to a whole number: 2.5 + 2 = 4.5
    // gives 5, and 4 + 2 gives 6. A fill, or a stroke of width 0, leaves just the 2.
    const Case cases[] = {
        {"fill only", VecBytes(4, 4).move(0, 0).line(1, 1).fill(0, 0, 0).end().str(), 2},
        {"stroke 2.5", VecBytes(4, 4).move(0, 0).line(1, 1).stroke(0, 0, 0, 2.5f).end().str(), 5},
        {"hairline", VecBytes(4, 4).move(0, 0).line(1, 1).stroke(0, 0, 0, 0).end().str(), 2},
        {"largest wins",
         VecBytes(4, 4)
             .move(0, 0)
             .line(1, 1)
             .stroke(0, 0, 0, 1)
             .end()
             .move(0, 0)
             .line(1, 1)
             .stroke(0, 0, 0, 4)
             .end()
             .str(),
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ui = testing::makeUI();
        const auto d = attached(ui, c.bytes);
        EXPECT_EQ(d->paintMargin(), c.margin);
        // The override width does not count.
        d->setProperty(d->overrideStrokeWidth, 30.0f);
        d->setProperty(d->useOverrideStrokeWidth, true);
        // Scale must not count either: a 2.5 stroke doubled to 5 would need 7, yet 5 is still
        // expected.
        d->setProperty(d->scale, 2.0f);
        ui->processPendingUpdates();
        EXPECT_EQ(d->paintMargin(), c.margin);
    }
}

TEST(VectorDrawing, TriangleStartsAtTheBottomLeftCorner) {
    const auto ui = testing::makeUI();
    const auto d =
        attached(ui, VecBytes(10, 10).move(0, 0).line(10, 0).line(10, 10).fill(255, 0, 0).end().str());
    const auto s = render(*d, 10, 10);
    s->makeImageSnapshot()->writePng(gfx::test::outputPng("vector_drawing_triangle.png").c_str());
    // The corners are bottom left, bottom right and top right, so the inside is where the height
    // above the bottom is less than x. Pixel (8, 8) has its centre at x 8.5 and height 1.5,
    // inside; (1, 1) is at 1.5 and 8.5, outside.
    EXPECT_EQ(colorAt(*s, 8, 8), 0xFFFF0000u);  // bottom right: inside
    EXPECT_EQ(colorAt(*s, 1, 1) >> 24, 0u);     // top left: outside
    EXPECT_EQ(colorAt(*s, 8, 3), 0xFFFF0000u);  // the right edge is filled from bottom to top
    EXPECT_EQ(colorAt(*s, 3, 8), 0xFFFF0000u);  // and the bottom edge from left to right
}

TEST(VectorDrawing, FirstElementIsOnTopAndFillIsDrawnBeforeStroke) {
    const auto ui = testing::makeUI();
    VecBytes bytes(20, 20);
    // Element 1: a green square 2..12; element 2: a blue square 8..18 with a thick red stroke.
    bytes.move(2, 8).line(12, 8).line(12, 18).line(2, 18).fill(0, 255, 0).end();
    // Heights 2..12 from the bottom of a 20 high drawing are rows 8..18 from the top. The last
    // operands, 8 and 2, name the first corner again.
    bytes.move(8, 2).line(18, 2).line(18, 12).line(8, 12).op('m').number(8).number(2);
    bytes.fill(0, 0, 255).stroke(255, 0, 0, 2).end();
    const auto d = attached(ui, bytes.str());
    const auto s = render(*d, 20, 20);
    s->makeImageSnapshot()->writePng(gfx::test::outputPng("vector_drawing_order.png").c_str());
    EXPECT_EQ(colorAt(*s, 10, 10), 0xFF00FF00u);  // the overlap shows the first element
    EXPECT_EQ(colorAt(*s, 15, 15), 0xFF0000FFu);  // the second's own area
    // The right edge lies at x = 18, so a stroke 2 wide covers columns 17 and 18.
    EXPECT_EQ(colorAt(*s, 18, 15), 0xFFFF0000u);  // its stroke, drawn over its fill
}

TEST(VectorDrawing, OverridesReplaceColoursAndWidths) {
    const auto ui = testing::makeUI();
    const auto d = attached(ui, VecBytes(20, 20).move(0, 10).line(20, 10).stroke(255, 0, 0, 2).end().str());
    d->setProperty(d->overrideColor, gfx::Color(0xFF0000FF));
    d->setProperty(d->useOverrideColor, true);
    d->setProperty(d->overrideStrokeWidth, 8.0f);
    d->setProperty(d->useOverrideStrokeWidth, true);
    ui->processPendingUpdates();
    const auto s = render(*d, 20, 20);
    EXPECT_EQ(colorAt(*s, 10, 10), 0xFF0000FFu);
    // A width of 8 around y = 10 covers rows 6 to 13, so row 6 is fully painted and row 2 is
    // untouched.
    EXPECT_EQ(colorAt(*s, 10, 6), 0xFF0000FFu);  // within 4 of the line: the wide override
    EXPECT_EQ(colorAt(*s, 10, 2) >> 24, 0u);
    // Only the two flags are cleared; the override values stay set. No update pass follows, so
    // draw() itself has to read the flags. The stroke is then back to 2 wide and covers rows 9 and
    // 10.
    d->setProperty(d->useOverrideColor, false);
    d->setProperty(d->useOverrideStrokeWidth, false);
    const auto plain = render(*d, 20, 20);
    EXPECT_EQ(colorAt(*plain, 10, 9), 0xFFFF0000u);
    EXPECT_EQ(colorAt(*plain, 10, 6) >> 24, 0u);
}

// The coverage of column x summed over its rows, in 255ths of a pixel: a line one pixel wide crossing
// it gives 255 however it falls between rows.
int columnCoverage(gfx::RasterSurface& s, int x) {
    int sum = 0;
    for (int y = 0; y < s.size().height; ++y) {
        sum += int(s.pixelAt(x, y) >> 24);
    }
    return sum;
}

TEST(VectorDrawing, SvgStrokeIsAOneDevicePixelHairline) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        const auto ui = testing::makeUI();
        const auto d =
            attached(ui, R"(<svg viewBox="0 0 20 20"><path d="M0 10.5L20 10.5" stroke="white"/></svg>)");
        d->setProperty(d->scale, scale);
        ui->processPendingUpdates();
        const auto s = render(*d, 40, 40);
        // At scale 1 the line is centred on y = 10.5 and fills row 10; at scale 2 it is centred on
        // 21 and covers half of rows 20 and 21. Both add up to about 255, where a stroke that grew
        // with the scale would give about 510.
        EXPECT_NEAR(columnCoverage(*s, int(10 * scale)), 255, 4);
        // The line ends at x = 20 for scale 1 and at x = 40 for scale 2, so column 30 is empty in
        // the first case only.
        EXPECT_EQ(columnCoverage(*s, 30), scale == 2 ? columnCoverage(*s, 20) : 0);  // scaled in length only
    }
}

TEST(VectorDrawing, AntiAliasFollowsTheMember) {
    const auto ui = testing::makeUI();
    const auto d = attached(ui, R"(<svg viewBox="0 0 20 20"><path d="M0 0L20 7L0 20Z" fill="white"/></svg>)");
    // Renders afresh on each call and counts the pixels whose alpha is neither 0 nor 255. The
    // triangle's slanted edges produce such pixels only while smoothing is on.
    const auto partlyCovered = [&] {
        const auto s = render(*d, 20, 20);
        int n = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const auto a = s->pixelAt(x, y) >> 24;
                n += a != 0 && a != 0xFF;
            }
        }
        return n;
    };
    EXPECT_GT(partlyCovered(), 0);
    d->setProperty(d->antiAlias, false);
    EXPECT_EQ(partlyCovered(), 0);
}

}  // namespace
}  // namespace qm

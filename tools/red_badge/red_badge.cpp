// Draws the "red.png" badge of the bundle, onto which the front end writes "FREE":
//     red_badge OUTPUT.png
#include <cstdio>

#include "ui/gfx/canvas.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/rrect.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    using namespace qm::gfx;
    const auto surface = RasterSurface::make({64, 32});
    Canvas& canvas = surface->canvas();
    Paint fill(0xFFE0302A);
    fill.setAntiAlias(true);
    // Leaves 1 pixel free at the sides and 3 above and below in the 64 by 32 image.
    canvas.drawRRect(RRect::makeRectXY(Rect::makeLTRB(1, 3, 63, 29), 6, 6), fill);
    Paint edge(0xFFA01C18);
    edge.setAntiAlias(true);
    edge.setStyle(Paint::Style::Stroke);
    edge.setStrokeWidth(1.5f);
    // A stroke is centred on its outline, so the rectangle is inset by half of 1.5: 1.75 - 0.75 =
    // 1 puts the outer side of the edge exactly on the border of the fill.
    canvas.drawRRect(RRect::makeRectXY(Rect::makeLTRB(1.75f, 3.75f, 62.25f, 28.25f), 5.5f, 5.5f), edge);
    if (!surface->makeImageSnapshot()->writePng(argv[1])) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}

// The drawing layer's heavier steps at window sizes, side by side with the same pictures drawn with
// Cairo's own calls on an ARGB32 image, as a program without the layer would draw them:
//   stripes          100-200 opaque 8-wide rectangles, one fill each;
//   greyed stripes   the stripes in a layer with a colour matrix (the disabled look); Cairo has no
//                    colour matrix, so the reference fills each stripe in its greyed colour, as a
//                    program draws a disabled control;
//   rounded rects    100 anti-aliased rectangles with 8-unit corners, as a path of four arcs each;
//   nine-patch       a 32 x 32 picture stretched over 800 x 200 by its 8-unit border: nine parts of
//                    it (sub-surfaces, whose edges pad), each scaled with a bilinear filter;
//   snapshot         a copy of a 512 x 512 picture as an image of its own.
// After the timed runs each picture of the project is compared with the reference's, pixel by pixel:
// every channel of every pixel within kTolerance (anti-aliased edges and filtered colours round a
// little differently), else a FAIL line and exit 1. Target: the median of the per-pair time ratios
// (project / reference) at most kTarget for every picture, else a FAIL line and exit 1.
// The render pass's device-to-UI clip conversion has no drawing counterpart: printed alone, no target.
//
//   canvas_bench [--pairs 15] [--warmup 1]
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/color_matrix.h"
#include "ui/gfx/image.h"
#include "ui/gfx/matrix.h"
#include "ui/gfx/paint.h"
#include "ui/gfx/path.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/gfx/rrect.h"

namespace qm {
namespace {

using namespace gfx;

constexpr int kTolerance = 2;
constexpr double kTarget = 1.5;

ColorMatrix greyed() {
    ColorMatrix m;
    for (int c = 0; c < 3; ++c) {
        m.at(c, 0) = 0.1063f;
        m.at(c, 1) = 0.3576f;
        m.at(c, 2) = 0.0361f;
        m.at(c, 3) = 0.06f;
    }
    return m;
}

std::uint32_t stripeColor(int x) {
    return 0xFF000000 | std::uint32_t(x * 2654435761u);
}

// An opaque colour through the matrix, as the layer maps each of its pixels.
std::uint32_t greyedColor(std::uint32_t argb) {
    const ColorMatrix m = greyed();
    const float in[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                         float(argb & 0xFF) / 255.0f, 1.0f};
    std::uint32_t out = 0xFF000000;
    for (int r = 0; r < 3; ++r) {
        float v = m.at(r, 4);
        for (int c = 0; c < 4; ++c)
            v += m.at(r, c) * in[c];
        out |= std::uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f) << (16 - 8 * r);
    }
    return out;
}

void setSource(cairo_t* cr, std::uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
}

// One picture, drawn by both sides into images of the same size.
struct Picture {
    std::string name;
    int width;
    int height;
    std::function<void(RasterSurface&)> project;
    std::function<void(cairo_t*, cairo_surface_t*)> reference;
};

std::vector<Picture> pictures() {
    std::vector<Picture> all;
    for (const auto& side : {std::pair{800, 600}, std::pair{1600, 1200}}) {
        const int w = side.first;
        const int h = side.second;
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        all.push_back({"stripes " + size, w, h,
                       [w, h](RasterSurface& surface) {
                           for (int x = 0; x < w; x += 8)
                               surface.canvas().drawRect(Rect::makeXYWH(float(x), 0, 8, float(h)),
                                                         Paint(stripeColor(x)));
                       },
                       [w, h](cairo_t* cr, cairo_surface_t*) {
                           for (int x = 0; x < w; x += 8) {
                               setSource(cr, stripeColor(x));
                               cairo_rectangle(cr, x, 0, 8, h);
                               cairo_fill(cr);
                           }
                       }});
        all.push_back({"greyed stripes " + size, w, h,
                       [w, h](RasterSurface& surface) {
                           Paint layer;
                           layer.setColorFilter(greyed());
                           Canvas& canvas = surface.canvas();
                           canvas.saveLayer(nullptr, &layer);
                           for (int x = 0; x < w; x += 8)
                               canvas.drawRect(Rect::makeXYWH(float(x), 0, 8, float(h)),
                                               Paint(stripeColor(x)));
                           canvas.restore();
                       },
                       [w, h](cairo_t* cr, cairo_surface_t*) {
                           for (int x = 0; x < w; x += 8) {
                               setSource(cr, greyedColor(stripeColor(x)));
                               cairo_rectangle(cr, x, 0, 8, h);
                               cairo_fill(cr);
                           }
                       }});
    }
    all.push_back({"rounded rects", 800, 600,
                   [](RasterSurface& surface) {
                       Paint p(0xFF3A6EA5);
                       p.setAntiAlias(true);
                       for (int i = 0; i < 100; ++i) {
                           const Rect r = Rect::makeXYWH(float(i % 10) * 80, float(i / 10) * 60, 70, 50);
                           surface.canvas().drawRRect(RRect::makeRectXY(r, 8, 8), p);
                       }
                   },
                   [](cairo_t* cr, cairo_surface_t*) {
                       setSource(cr, 0xFF3A6EA5);
                       constexpr double kRadius = 8;
                       for (int i = 0; i < 100; ++i) {
                           const double x = (i % 10) * 80, y = (i / 10) * 60, w = 70, h = 50;
                           cairo_new_sub_path(cr);
                           cairo_arc(cr, x + w - kRadius, y + kRadius, kRadius, -M_PI / 2, 0);
                           cairo_arc(cr, x + w - kRadius, y + h - kRadius, kRadius, 0, M_PI / 2);
                           cairo_arc(cr, x + kRadius, y + h - kRadius, kRadius, M_PI / 2, M_PI);
                           cairo_arc(cr, x + kRadius, y + kRadius, kRadius, M_PI, 3 * M_PI / 2);
                           cairo_close_path(cr);
                           cairo_fill(cr);
                       }
                   }});
    // A grey frame with a lighter inside, so that the stretch shows in the pixels.
    const auto ninePixels = std::make_shared<std::vector<std::uint32_t>>(32 * 32, 0xFF808080);
    for (int y = 8; y < 24; ++y)
        std::fill_n(ninePixels->begin() + y * 32 + 8, 16, 0xFFC0C0C0);
    const std::shared_ptr<const Image> nineImage = Image::makeFromPixels(32, 32, ninePixels->data(), 128);
    const auto nineSurface = std::shared_ptr<cairo_surface_t>(
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(ninePixels->data()),
                                            CAIRO_FORMAT_ARGB32, 32, 32, 128),
        cairo_surface_destroy);
    all.push_back({"nine-patch", 800, 200,
                   [nineImage](RasterSurface& surface) {
                       surface.canvas().drawImageNine(*nineImage, IRect::makeLTRB(8, 8, 24, 24),
                                                      Rect::makeWH(800, 200), FilterMode::Linear);
                   },
                   [nineSurface, ninePixels](cairo_t* cr, cairo_surface_t*) {
                       // Source columns and rows of the nine parts, and where each lands.
                       const double sx[4] = {0, 8, 24, 32}, sy[4] = {0, 8, 24, 32};
                       const double dx[4] = {0, 8, 792, 800}, dy[4] = {0, 8, 192, 200};
                       for (int row = 0; row < 3; ++row) {
                           for (int column = 0; column < 3; ++column) {
                               const double sw = sx[column + 1] - sx[column], sh = sy[row + 1] - sy[row];
                               const double dw = dx[column + 1] - dx[column], dh = dy[row + 1] - dy[row];
                               // Each part on its own, so that its edges repeat its own pixels.
                               cairo_surface_t* part = cairo_surface_create_for_rectangle(
                                   nineSurface.get(), sx[column], sy[row], sw, sh);
                               cairo_save(cr);
                               cairo_rectangle(cr, dx[column], dy[row], dw, dh);
                               cairo_clip(cr);
                               cairo_translate(cr, dx[column], dy[row]);
                               cairo_scale(cr, dw / sw, dh / sh);
                               cairo_set_source_surface(cr, part, 0, 0);
                               cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
                               cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                               cairo_paint(cr);
                               cairo_restore(cr);
                               cairo_surface_destroy(part);
                           }
                       }
                   }});
    all.push_back({"snapshot", 512, 512,
                   [](RasterSurface& surface) {
                       surface.canvas().clear(0xFF102030);
                       const auto copy = surface.makeImageSnapshot();
                       if (!copy || copy->pixels()[0] != 0xFF102030u)
                           std::abort();
                   },
                   [](cairo_t* cr, cairo_surface_t* target) {
                       setSource(cr, 0xFF102030);
                       cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                       cairo_paint(cr);
                       cairo_surface_flush(target);
                       cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 512);
                       cairo_t* into = cairo_create(copy);
                       cairo_set_source_surface(into, target, 0, 0);
                       cairo_set_operator(into, CAIRO_OPERATOR_SOURCE);
                       cairo_paint(into);
                       cairo_destroy(into);
                       cairo_surface_flush(copy);
                       if (*reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(copy)) !=
                           0xFF102030u)
                           std::abort();
                       cairo_surface_destroy(copy);
                   }});
    return all;
}

// The largest difference of one channel between the two pictures.
int largestDifference(RasterSurface& project, cairo_surface_t* reference, int width, int height) {
    cairo_surface_flush(reference);
    const unsigned char* data = cairo_image_surface_get_data(reference);
    const int stride = cairo_image_surface_get_stride(reference);
    const std::uint32_t* ours = project.pixels();
    int largest = 0;
    for (int y = 0; y < height; ++y) {
        const auto* theirs = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t a = ours[std::size_t(y) * (project.rowBytes() / 4) + std::size_t(x)];
            const std::uint32_t b = theirs[x];
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        }
    }
    return largest;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    using namespace qm;
    const bench::Options options = bench::parseOptions(argc, argv, {});
    bool failed = false;
    for (const Picture& picture : pictures()) {
        auto surface = RasterSurface::make({picture.width, picture.height});
        cairo_surface_t* image =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
        // Each run draws the whole picture anew over what the last run left.
        const auto project = [&] {
            const auto start = std::chrono::steady_clock::now();
            picture.project(*surface);
            (void)surface->pixels();
            return bench::secondsSince(start);
        };
        const auto reference = [&] {
            const auto start = std::chrono::steady_clock::now();
            cairo_t* cr = cairo_create(image);
            picture.reference(cr, image);
            cairo_destroy(cr);
            cairo_surface_flush(image);
            return bench::secondsSince(start);
        };
        const bench::PairResult result =
            bench::runInterleaved(options.pairs, options.warmup, project, reference);
        bench::printPairs(picture.name, result);
        const double ratio = bench::medianRatio(result);
        if (ratio > kTarget) {
            std::printf("FAIL: %s takes %.2fx the reference's time, above %.1fx\n", picture.name.c_str(),
                        ratio, kTarget);
            failed = true;
        }
        const int difference = largestDifference(*surface, image, picture.width, picture.height);
        if (difference > kTolerance) {
            std::printf("FAIL: %s differs from the reference's picture by %d in a channel, above %d\n",
                        picture.name.c_str(), difference, kTolerance);
            failed = true;
        } else {
            std::printf("  pictures alike: channels within %d (largest difference %d)\n", kTolerance,
                        difference);
        }
        cairo_surface_destroy(image);
    }

    for (const int rectangles : {1, 20, 200}) {
        Region device;
        for (int i = 0; i < rectangles; ++i)
            device.op(IRect::makeXYWH((i * 97) % 2200, (i * 53) % 1500, 120, 60), Region::Op::Union);
        const Region bounds(IRect::makeLTRB(-100000, -100000, 100000, 100000));
        bench::printAlone("clip to UI units, " + std::to_string(rectangles) + " rects",
                          bench::runAlone(options.pairs, options.warmup, [&] {
                              const auto start = std::chrono::steady_clock::now();
                              Region ui;
                              ui.setPath(device.boundaryPath().makeTransform(Matrix::scale(0.5f, 0.5f)),
                                         bounds);
                              const double taken = bench::secondsSince(start);
                              if (ui.isEmpty())
                                  std::abort();
                              return taken;
                          }));
    }
    return failed ? 1 : 0;
}

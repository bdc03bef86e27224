// Costs of the drawing layer's heavier steps at window sizes: a colour-matrix layer, the render
// pass's device-to-UI clip conversion, anti-aliased rounded rectangles, a nine-patch and a layer
// snapshot.
#include <benchmark/benchmark.h>

#include <vector>

#include "ui/gfx/canvas.h"
#include "ui/gfx/raster_surface.h"

namespace qm::gfx {
namespace {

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

void drawStripes(Canvas& canvas, int w, int h) {
    for (int x = 0; x < w; x += 8) {
        canvas.drawRect(Rect::makeXYWH(float(x), 0, 8, float(h)),
                        Paint(0xFF000000 | std::uint32_t(x * 2654435761u)));
    }
}

void BM_ColorMatrixLayer(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    auto surface = RasterSurface::make({w, h});
    Paint layer;
    layer.setColorFilter(greyed());
    for (auto _ : state) {
        Canvas& canvas = surface->canvas();
        canvas.saveLayer(nullptr, &layer);
        drawStripes(canvas, w, h);
        canvas.restore();
        benchmark::DoNotOptimize(surface->pixels());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_ColorMatrixLayer)->Args({800, 600})->Args({1600, 1200})->Unit(benchmark::kMillisecond);

// The same stripes without the layer, to tell the filter's share from the drawing's.
void BM_StripesWithoutLayer(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    auto surface = RasterSurface::make({w, h});
    for (auto _ : state) {
        drawStripes(surface->canvas(), w, h);
        benchmark::DoNotOptimize(surface->pixels());
    }
}
BENCHMARK(BM_StripesWithoutLayer)->Args({800, 600})->Args({1600, 1200})->Unit(benchmark::kMillisecond);

void BM_DeviceRegionToUiUnits(benchmark::State& state) {
    Region device;
    for (int i = 0; i < state.range(0); ++i) {
        device.op(IRect::makeXYWH((i * 97) % 2200, (i * 53) % 1500, 120, 60), Region::Op::Union);
    }
    const Region bounds(IRect::makeLTRB(-100000, -100000, 100000, 100000));
    for (auto _ : state) {
        Region ui;
        ui.setPath(device.boundaryPath().makeTransform(Matrix::scale(0.5f, 0.5f)), bounds);
        benchmark::DoNotOptimize(ui.isEmpty());
    }
}
BENCHMARK(BM_DeviceRegionToUiUnits)->Arg(1)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_AntiAliasedRoundedRects(benchmark::State& state) {
    auto surface = RasterSurface::make({800, 600});
    Paint p(0xFF3A6EA5);
    p.setAntiAlias(true);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            const Rect r = Rect::makeXYWH(float(i % 10) * 80, float(i / 10) * 60, 70, 50);
            surface->canvas().drawRRect(RRect::makeRectXY(r, 8, 8), p);
        }
        benchmark::DoNotOptimize(surface->pixels());
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_AntiAliasedRoundedRects)->Unit(benchmark::kMicrosecond);

void BM_NinePatch(benchmark::State& state) {
    std::vector<std::uint32_t> px(32 * 32, 0xFF808080);
    const auto image = Image::makeFromPixels(32, 32, px.data(), 128);
    auto surface = RasterSurface::make({800, 200});
    for (auto _ : state) {
        surface->canvas().drawImageNine(*image, IRect::makeLTRB(8, 8, 24, 24), Rect::makeWH(800, 200),
                                        FilterMode::Linear);
        benchmark::DoNotOptimize(surface->pixels());
    }
}
BENCHMARK(BM_NinePatch)->Unit(benchmark::kMicrosecond);

void BM_LayerSnapshot(benchmark::State& state) {
    auto surface = RasterSurface::make({512, 512});
    surface->canvas().clear(0xFF102030);
    for (auto _ : state) {
        benchmark::DoNotOptimize(surface->makeImageSnapshot());
    }
}
BENCHMARK(BM_LayerSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm::gfx

// The render pass on a window-sized tree: a 1425 x 675 UI of about 200 components (rounded
// backgrounds, borders, shadows, cached text components, paths), repainted whole into the ARGB32
// back buffer and in a small dirty region.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <string>

#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_component.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/path.h"
#include "ui/gfx/raster_surface.h"

namespace qm {
namespace {

class Caption : public UIComponent {
  public:
    explicit Caption(std::u32string text) : text_(std::move(text)) {}
    void draw(gfx::Canvas& canvas) override { canvas.drawSimpleText(text_, 4, 14, font(), textPaint()); }

  private:
    std::u32string text_;
};

class Wave : public UIComponent {
  public:
    void draw(gfx::Canvas& canvas) override {
        gfx::Path path;
        path.moveTo(0, size().height / 2);
        for (int i = 1; i <= 8; ++i) {
            const float x = size().width * float(i) / 8;
            path.quadTo({x - size().width / 16, (i % 2) ? 0 : size().height}, {x, size().height / 2});
        }
        gfx::Paint stroke(0xFF71AAFF);
        stroke.setStyle(gfx::Paint::Style::Stroke);
        stroke.setStrokeWidth(2);
        stroke.setAntiAlias(true);
        canvas.drawPath(path, stroke);
    }
};

// 8 rows of 12 cards, each with a cached caption, and a row of 8 waves: 201 components.
boost::shared_ptr<UI> makeScreen() {
    auto ui = boost::make_shared<UI>();
    ui->root()->setFixedSize(1425, 675);
    ui->root()->backgroundColor = 0xFF1C2026;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 12; ++column) {
            auto card = boost::make_shared<UIComponent>();
            card->anchorTopLeft(12 + column * 117.5f, 12 + row * 72.0f);
            card->setFixedSize(105, 60);
            card->backgroundColor = 0xFF2F2E2D;
            card->borderColor = 0xFF53514F;
            card->shadowSize = 3;
            card->setCornerRadius(6);
            auto caption = boost::make_shared<Caption>(U"Plug-in " + std::u32string(1, U'A' + column) +
                                                       std::u32string(1, U'0' + row));
            caption->anchorTopLeft(6, 8);
            caption->setFixedSize(90, 20);
            caption->setStyle<styles::TextTypeFace>(L"Roboto");
            caption->setStyle<styles::TextSize>(12);
            caption->setStyle<styles::TextColor>(0xFFBDBDBD);
            caption->setCached(true);
            card->addChild(caption);
            ui->root()->addChild(card);
        }
    }
    for (int i = 0; i < 8; ++i) {
        auto wave = boost::make_shared<Wave>();
        wave->anchorTopLeft(12 + i * 176.0f, 600);
        wave->setFixedSize(160, 60);
        ui->root()->addChild(wave);
    }
    ui->processPendingUpdates();
    return ui;
}

void BM_FullRepaint(benchmark::State& state) {
    auto ui = makeScreen();
    auto buffer = gfx::RasterSurface::make(ui->pixelSize());
    const gfx::Region all(gfx::IRect::makeWH(ui->pixelSize().width, ui->pixelSize().height));
    for (auto _ : state) {
        ui->render(buffer->canvas(), all);
        benchmark::DoNotOptimize(buffer->pixels());
    }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

// One card's caption changed: its painted area is redrawn.
void BM_SmallDirtyRepaint(benchmark::State& state) {
    auto ui = makeScreen();
    auto buffer = gfx::RasterSurface::make(ui->pixelSize());
    ui->render(buffer->canvas(),
               gfx::Region(gfx::IRect::makeWH(ui->pixelSize().width, ui->pixelSize().height)));
    const gfx::Region dirty(gfx::IRect::makeXYWH(600, 300, 120, 40));
    for (auto _ : state) {
        ui->render(buffer->canvas(), dirty);
        benchmark::DoNotOptimize(buffer->pixels());
    }
}
BENCHMARK(BM_SmallDirtyRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm

// The "Need help?" screen with a large log: from the screen's construction (the report and one label
// per line) to its first frame drawn into a window-sized back buffer, with logs of 1 MB and 10 MB.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <string>

#include "frontend/diag_screen.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/v_list_container.h"

namespace qm {
namespace {

// Log lines as the program writes them, about 100 bytes each, up to `bytes`.
std::wstring makeLog(std::size_t bytes) {
    std::wstring log;
    log.reserve(bytes);
    for (std::size_t line = 0; log.size() < bytes; ++line) {
        log +=
            L"[2026-12-14 21:00:00:Quillmarsh Installer 4242~140000000:INFO] Downloaded files/releases/pkg" +
            std::to_wstring(line) + L".zip\n";
    }
    return log;
}

void BM_DiagScreenToFirstFrame(benchmark::State& state) {
    DiagnosticsReportInputs inputs;
    inputs.systemName = L"Debian GNU/Linux 12 (bookworm)";
    inputs.dataFolder = "/nonexistent/data/";
    inputs.oldDataFolder = "/nonexistent/old/";
    inputs.log = makeLog(std::size_t(state.range(0)) << 20);
    const auto surface = gfx::RasterSurface::make({1000, 700});
    std::size_t labels = 0;
    for (auto _ : state) {
        const auto ui = boost::make_shared<UI>();
        ui->root()->setFixedSize(1000, 700);
        const auto screen = boost::make_shared<DiagScreen>(inputs);
        screen->anchorAll(0);
        ui->root()->addChild(screen);
        ui->processPendingUpdates();
        ui->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(1000, 700)));
        labels = screen->list->children().size();
        benchmark::DoNotOptimize(surface.get());
    }
    state.counters["labels"] = double(labels);
}
BENCHMARK(BM_DiagScreenToFirstFrame)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace qm

// The "Need help?" screen with a large log, side by side with the same log drawn straight with Cairo
// (bench/cairo_lines_reference.h). The screen reads the log on a task queue's worker, as it does in
// the program: one project run ends with the screen's first frame in a window-sized back buffer, the
// other with the first frame that shows the report; the screen is destroyed after the clock stops.
// Before them, the resident memory that the open screen adds, and the peak on the way, against the
// log's size (exact for the first size; later ones may reuse what the worker's heap kept).
//
//   diag_screen_bench [--pairs 15] [--warmup 1] [--sizes 1,10]   (log sizes in MiB)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include "bench/cairo_lines_reference.h"
#include "bench/side_by_side.h"
#include "frontend/diag_screen.h"

#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/log_file_read.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/task_queue.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/lazy_line_list.h"

namespace fs = boost::filesystem;

namespace qm {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 700;

// Log lines as the program writes them, about 100 bytes each, up to `bytes`.
std::string makeLog(std::size_t bytes) {
    std::string log;
    log.reserve(bytes + 128);
    for (std::size_t line = 0; log.size() < bytes; ++line) {
        log +=
            "[2026-12-14 21:00:00:Quillmarsh Installer 4242~140000000:INFO] Downloaded files/releases/pkg" +
            std::to_string(line) + ".zip\n";
    }
    return log;
}

// What a measured run leaves alive until the clock has stopped.
struct OpenScreen {
    boost::shared_ptr<UI> ui;
    boost::shared_ptr<DiagScreen> screen;
};

void drawFrame(const OpenScreen& open, gfx::RasterSurface& surface) {
    open.ui->processPendingUpdates();
    open.ui->render(surface.canvas(), gfx::Region(gfx::IRect::makeWH(kWidth, kHeight)));
}

// withReport: until the frame that shows the report, rather than the screen's first.
OpenScreen openScreen(const DiagnosticsReportInputs& base, TaskQueue& queue, gfx::RasterSurface& surface,
                      bool withReport) {
    OpenScreen open;
    open.ui = boost::make_shared<UI>();
    open.ui->root()->setFixedSize(kWidth, kHeight);
    open.screen = boost::make_shared<DiagScreen>(base, &readLogFileUtf8, queue);
    open.screen->anchorAll(0);
    open.ui->root()->addChild(open.screen);
    drawFrame(open, surface);
    if (withReport) {
        const boost::shared_ptr<DiagScreen> screen = open.screen;
        if (!runEventLoopUntil([&screen] { return screen->hasReport(); })) {
            std::fprintf(stderr, "the report never came\n");
            std::exit(1);
        }
        drawFrame(open, surface);
    }
    return open;
}

// Lines of the report laid out for the first frame.
std::size_t builtLines(const OpenScreen& open) {
    return open.screen->reportLines()->builtRows().size();
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    using namespace qm;
    const bench::Options options = bench::parseOptions(argc, argv, {1, 10});
    const fs::path root = fs::temp_directory_path() / ("qm-diag-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "home");
    ::setenv("QUILLMARSH_ROOT", root.c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    const std::string fontFile = bench::useProductFonts();

    DiagnosticsReportInputs base;
    base.systemName = L"Debian GNU/Linux 12 (bookworm)";
    base.dataFolder = root / "data/";
    base.oldDataFolder = root / "old/";
    const auto surface = gfx::RasterSurface::make({kWidth, kHeight});
    TaskQueue queue(true, 1000);
    bench::CairoLinesReference reference(fontFile, kWidth, kHeight);
    {
        // Fonts and caches load here, on the main thread, as they would have by any measured run.
        OpenScreen warm{boost::make_shared<UI>(), boost::make_shared<DiagScreen>(base)};
        warm.ui->root()->setFixedSize(kWidth, kHeight);
        warm.screen->anchorAll(0);
        warm.ui->root()->addChild(warm.screen);
        drawFrame(warm, *surface);
    }

    for (const int mebibytes : options.sizes) {
        const std::string log = makeLog(std::size_t(mebibytes) << 20);
        fs::create_directories(logFilePath().parent_path());
        std::ofstream(logFilePath().string(), std::ios::binary | std::ios::trunc)
            .write(log.data(), std::streamsize(log.size()));

        // First: the heap of the queue's worker keeps what earlier runs freed, which would hide
        // what this screen adds.
        bench::trimHeap();
        const std::size_t before = bench::residentBytes();
        bench::resetPeakResident();
        {
            const OpenScreen open = openScreen(base, queue, *surface, true);
            const double added = double(bench::residentBytes() - before);
            const double peak = double(bench::peakResidentBytes() - before);
            std::printf(
                "%-34s log %.1f MB  resident added %.1f MB (%.2fx)  peak added %.1f MB (%.2fx)  lines built "
                "%zu\n",
                "", double(log.size()) / 1e6, added / 1e6, added / double(log.size()), peak / 1e6,
                peak / double(log.size()), builtLines(open));
        }

        const auto project = [&](bool withReport) {
            return [&, withReport] {
                const auto start = std::chrono::steady_clock::now();
                const OpenScreen open = openScreen(base, queue, *surface, withReport);
                const double taken = bench::secondsSince(start);
                // The worker has finished before the next run starts.
                const boost::shared_ptr<DiagScreen> screen = open.screen;
                (void)runEventLoopUntil([&screen] { return screen->hasReport(); });
                return taken;
            };
        };
        const auto cairo = [&] {
            const auto start = std::chrono::steady_clock::now();
            std::string bytes(log.size(), '\0');
            std::ifstream(logFilePath().string(), std::ios::binary)
                .read(bytes.data(), std::streamsize(bytes.size()));
            (void)reference.draw(bytes);
            return bench::secondsSince(start);
        };
        const std::string size = std::to_string(mebibytes) + " MiB log";
        bench::printPairs("diag screen, " + size + ", first frame",
                          bench::runInterleaved(options.pairs, options.warmup, project(false), cairo));
        bench::printPairs("diag screen, " + size + ", report shown",
                          bench::runInterleaved(options.pairs, options.warmup, project(true), cairo));
    }
    fs::remove_all(root);
    return 0;
}

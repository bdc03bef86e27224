// The "Need help?" screen with a large log, side by side with the same log bytes drawn straight with
// Cairo (bench/cairo_lines_reference.h). Both sides end with a window-sized picture of the log:
//   project:   opens the screen as the program does (DiagScreen() over the services in force), whose
//              worker (one of the runtime's task queues) reads the log file and builds the report;
//              the run ends with the first frame that shows the report. Every report line is measured
//              (the list's height); only the lines in view are built.
//   reference: reads the same bytes of the log file that the screen's report holds, splits them into
//              lines, measures every line (the height a scroll bar needs) and draws the first screenful.
// Like work: the reference takes the screen's font size, line pitch and text width from a report
// line of the screen, measures each character once per font with the same face and text options,
// wraps at the same word breaks, and turns only the rows in view into glyphs. Both sides must give
// every line of the log the same height; when one differs a FAIL line says so and the run ends with 1.
// Two logs: lines as the program writes them (about 100 bytes), and lines of 250,000-300,000 bytes
// (an error report escaped into one line). Without --lines the short-line log runs here and the
// long-line one in a fresh process after it; --lines short or --lines long runs one.
// Up to the log size limit (10,000,000 bytes) both read the whole file. Over it the screen holds only a
// part; an untimed run finds that part in the file first, and the reference reads exactly those bytes.
// The screen's own first frame, drawn before the report comes, has no counterpart: it is printed for
// the project alone. Memory, both sides: the peak resident growth of the process during one run
// against the bytes shown, and the resident memory the open screen keeps (the reference keeps none).
// Only the first size's memory is exact: later sizes may reuse heap that earlier runs kept, so give
// one size per run (--sizes 20) for its memory; the default runs 9 MiB first for that reason. The
// screen holds the log once: when the first size's peak is above kMaxPeakPerByteShown times the bytes
// shown, with either log, a FAIL line says so and the run ends with 1. Below kCheckedFromMiB the
// screen's fixed cost (its components, its worker, the fonts' caches: about 1.5 MB) outweighs the
// log, so a smaller first size is not checked.
// The screen is destroyed after the clock stops.
//
//   diag_screen_bench [--pairs 15] [--warmup 1] [--sizes 9,1,20] [--lines short|long]   (sizes in MiB)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include "bench/cairo_lines_reference.h"
#include "bench/label_text_layout.h"
#include "bench/side_by_side.h"
#include "engine/configuration.h"
#include "engine/plugin_repository.h"
#include "frontend/diag_screen.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/global_task_queues.h"
#include "sdk/src/common/util/logging.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/lazy_line_list.h"

extern char** environ;

namespace fs = boost::filesystem;

namespace qm {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 700;
// The report's one copy of the log, and what the list keeps per line (its start and its height).
constexpr double kMaxPeakPerByteShown = 1.3;
constexpr int kCheckedFromMiB = 8;

// Log lines as the program writes them, about 100 bytes each, up to `bytes`.
std::string makeShortLineLog(std::size_t bytes) {
    std::string log;
    log.reserve(bytes + 128);
    for (std::size_t line = 0; log.size() < bytes; ++line) {
        log +=
            "[2026-12-14 21:00:00:Quillmarsh Installer 4242~140000000:INFO] Downloaded files/releases/pkg" +
            std::to_string(line) + ".zip\n";
    }
    return log;
}

// Error reports of many lines, each escaped into one log line of 250,000 to 300,000 bytes, up to
// `bytes`.
std::string makeLongLineLog(std::size_t bytes) {
    std::string log;
    log.reserve(bytes + 300'128);
    for (std::size_t line = 0; log.size() < bytes; ++line) {
        log += "[2026-12-14 21:00:00:Quillmarsh Installer 4242~140000000:ERROR] Could not install pkg" +
               std::to_string(line) + ":";
        const std::size_t end = log.size() + 250'000 + (line * 7919) % 50'000;
        for (std::size_t frame = 0; log.size() < end; ++frame) {
            log += " at step ";
            log += std::to_string(frame);
            log += ": the file system refused the copy\\n";
        }
        log += '\n';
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

// The screen as the program opens it, over the log file; withReport: until the frame that shows
// the report, rather than the screen's first.
OpenScreen openScreen(gfx::RasterSurface& surface, bool withReport) {
    OpenScreen open;
    open.ui = boost::make_shared<UI>();
    open.ui->root()->setFixedSize(kWidth, kHeight);
    open.screen = boost::make_shared<DiagScreen>();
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

void writeLogFile(const std::string& log) {
    fs::create_directories(logFilePath().parent_path());
    std::ofstream(logFilePath().string(), std::ios::binary | std::ios::trunc)
        .write(log.data(), std::streamsize(log.size()));
}

// This program again with the long-line log; its exit code.
int runLongLines(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    std::string lines = "--lines";
    std::string shape = "long";
    arguments.push_back(lines.data());
    arguments.push_back(shape.data());
    arguments.push_back(nullptr);
    std::fflush(stdout);
    pid_t child = -1;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments.data(), environ) != 0)
        return 1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Where in the log file the bytes the report holds lie.
struct ShownPart {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The report ends with "Log:", the log as read and a blank line. The log as read is the file's start,
// or its end after a line of the screen's own (a note of what was left out).
ShownPart findShownPart(const std::string& report, const std::string& file) {
    const std::string marker = "\n\nLog:\n";
    const std::size_t at = report.find(marker);
    if (at == std::string::npos || report.size() < at + marker.size() + 2) {
        std::fprintf(stderr, "the report holds no log\n");
        std::exit(1);
    }
    const std::string_view shown =
        std::string_view(report).substr(at + marker.size(), report.size() - at - marker.size() - 2);
    if (std::string_view(file).substr(0, shown.size()) == shown)
        return {0, shown.size()};
    std::size_t lineStart = 0;
    for (int line = 0; line < 4 && lineStart < shown.size(); ++line) {
        const std::string_view tail = shown.substr(lineStart);
        if (std::string_view(file).ends_with(tail))
            return {file.size() - tail.size(), tail.size()};
        lineStart = shown.find('\n', lineStart);
        if (lineStart == std::string_view::npos)
            break;
        ++lineStart;
    }
    std::fprintf(stderr, "the report's log is neither the start nor the end of the log file\n");
    std::exit(1);
}

// How the screen lays out its report lines, for the reference to do the same: the text starts at the
// label's own padding.
bench::TextLayout reportLayout(const OpenScreen& open) {
    return bench::builtRowLayout(open.screen->reportLines()->builtRows(), -1, "report");
}

// The file of the face the screen's report lines are drawn in.
std::string reportFaceFile(const OpenScreen& open, const std::string& fallback) {
    return bench::builtRowFaceFile(open.screen->reportLines()->builtRows(), fallback);
}

// The heights the screen gave the lines of the log it shows, in order.
std::vector<float> logLineHeights(const OpenScreen& open, const ShownPart& shown) {
    const std::string& report = open.screen->report();
    const auto logStart = report.begin() + std::ptrdiff_t(report.size() - 2 - shown.length);
    const std::size_t firstRow = std::size_t(std::count(report.begin(), logStart, '\n'));
    const std::size_t rows = std::size_t(std::count(logStart, report.end() - 2, '\n')) + 1;
    std::vector<float> heights;
    for (std::size_t i = 0; i < rows; ++i)
        heights.push_back(open.screen->reportLines()->rowHeight(firstRow + i));
    return heights;
}

// Lines of the report laid out for the first frame.
std::size_t builtLines(const OpenScreen& open) {
    return open.screen->reportLines()->builtRows().size();
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    using namespace qm;
    const bench::Options options = bench::parseOptions(argc, argv, {9, 1, 20});
    std::string shape;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--lines")
            shape = argv[i + 1];
    }
    if (!shape.empty() && shape != "short" && shape != "long") {
        std::fprintf(stderr, "--lines takes short or long\n");
        return 2;
    }
    const bool longLines = shape == "long";
    const auto makeLog = longLines ? &makeLongLineLog : &makeShortLineLog;
    std::printf("%s log lines\n", longLines ? "long (250,000-300,000 bytes)" : "short (about 100 bytes)");

    const fs::path root = bench::makeTemporaryFolder("qm-diag-bench");
    fs::create_directories(root / "home");
    ::setenv("QUILLMARSH_ROOT", root.c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    const std::string fontFile = bench::useProductFonts();

    // The services the screen reads, as the program has them: no install location, no product.
    Configuration configuration;
    configuration.locations.clear();
    PluginRepository repository;
    ContextScope scope;
    scope.add(&configuration);
    scope.add(&repository);
    createGlobalTaskQueues();

    const auto surface = gfx::RasterSurface::make({kWidth, kHeight});
    bool failed = false;
    std::unique_ptr<bench::CairoLinesReference> made;
    {
        // Fonts and caches load here, and the report's worker runs once, as they would have by any
        // measured run.
        writeLogFile(makeLog(64 << 10));
        const OpenScreen warm = openScreen(*surface, true);
        made = std::make_unique<bench::CairoLinesReference>(reportFaceFile(warm, fontFile), kWidth, kHeight,
                                                            reportLayout(warm));
        // The same for the reference's font and glyph cache, so that neither side's memory figure
        // holds them.
        (void)made->draw(makeLog(64 << 10));
    }
    bench::CairoLinesReference& reference = *made;

    for (const int mebibytes : options.sizes) {
        const std::string log = makeLog(std::size_t(mebibytes) << 20);
        writeLogFile(log);

        // First: the heap of the queue's worker keeps what earlier runs freed, which would hide
        // what this screen adds.
        bench::trimHeap();
        const std::size_t before = bench::residentBytes();
        bench::resetPeakResident();
        ShownPart shown;
        std::vector<float> shownHeights;
        {
            const OpenScreen open = openScreen(*surface, true);
            const double added = double(bench::residentBytes() - before);
            const double peak = double(bench::peakResidentBytes() - before);
            shown = findShownPart(open.screen->report(), log);
            shownHeights = logLineHeights(open, shown);
            std::printf(
                "log %.1f MB, the report holds %.1f MB of it from byte %zu%s\n", double(log.size()) / 1e6,
                double(shown.length) / 1e6, shown.offset,
                mebibytes == options.sizes.front() ? "" : " (memory not exact: heap of the sizes before)");
            std::printf(
                "  project   peak added %6.1f MB (%.2fx the bytes shown)  resident kept %6.1f MB (%.2fx)  "
                "lines built %zu\n",
                peak / 1e6, peak / double(shown.length), added / 1e6, added / double(shown.length),
                builtLines(open));
            if (mebibytes == options.sizes.front()) {
                if (mebibytes < kCheckedFromMiB) {
                    std::printf(
                        "  peak not checked: below %d MiB the screen's fixed cost outweighs the log\n",
                        kCheckedFromMiB);
                } else if (peak / double(shown.length) > kMaxPeakPerByteShown) {
                    std::printf("FAIL: the screen's peak is %.2fx the bytes shown, above %.1fx\n",
                                peak / double(shown.length), kMaxPeakPerByteShown);
                    failed = true;
                } else {
                    std::printf("  peak within %.1fx the bytes shown\n", kMaxPeakPerByteShown);
                }
            }
        }

        const auto cairo = [&] {
            const auto start = std::chrono::steady_clock::now();
            std::string bytes(shown.length, '\0');
            std::ifstream file(logFilePath().string(), std::ios::binary);
            file.seekg(std::streamoff(shown.offset));
            file.read(bytes.data(), std::streamsize(bytes.size()));
            if (std::size_t(file.gcount()) != bytes.size()) {
                std::fprintf(stderr, "the log file is shorter than the report's part of it\n");
                std::exit(1);
            }
            (void)reference.draw(bytes);
            return bench::secondsSince(start);
        };
        bench::trimHeap();
        const std::size_t referenceBefore = bench::residentBytes();
        bench::resetPeakResident();
        (void)cairo();
        const double referencePeak = double(bench::peakResidentBytes() - referenceBefore);
        std::printf("  reference peak added %6.1f MB (%.2fx the bytes shown)  resident kept none\n",
                    referencePeak / 1e6, referencePeak / double(shown.length));
        const std::vector<float>& referenceHeights = reference.lineHeights();
        if (const auto differ = bench::firstLineHeightDifference(shownHeights, referenceHeights)) {
            std::printf(
                "FAIL: the sides lay the log out differently: %zu and %zu lines, line %zu %.0f and %.0f "
                "high\n",
                shownHeights.size(), referenceHeights.size(), differ->line,
                double(differ->project.value_or(-1.0f)), double(differ->reference.value_or(-1.0f)));
            failed = true;
        } else {
            std::printf("  both sides lay out the %zu log lines %.0f high in all\n", shownHeights.size(),
                        double(std::accumulate(shownHeights.begin(), shownHeights.end(), 0.0f)));
        }

        const auto project = [&](bool withReport) {
            return [&, withReport] {
                const auto start = std::chrono::steady_clock::now();
                const OpenScreen open = openScreen(*surface, withReport);
                const double taken = bench::secondsSince(start);
                // The worker has finished before the next run starts.
                const boost::shared_ptr<DiagScreen> screen = open.screen;
                (void)runEventLoopUntil([&screen] { return screen->hasReport(); });
                return taken;
            };
        };
        const std::string size =
            std::to_string(mebibytes) + " MiB log of " + (longLines ? "long" : "short") + " lines";
        bench::printPairs("diag screen, " + size + ", report shown",
                          bench::runInterleaved(options.pairs, options.warmup, project(true), cairo));
        bench::printAlone("diag screen, " + size + ", first frame",
                          bench::runAlone(options.pairs, options.warmup, project(false)));
    }
    destroyGlobalTaskQueues();
    if (shape.empty() && runLongLines(argc, argv) != 0)
        failed = true;
    return failed ? 1 : 0;
}

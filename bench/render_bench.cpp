// The full repaint of the installer's main window, 1425 x 675, off-screen: the top bar over the
// product list of the sample catalogue (tools/make-sample-catalogue) in Idle, built as the controller
// builds it, side by side with the same picture drawn straight with Cairo (bench/cairo_calls_reference.h).
// Two comparisons, each of pairs interleaved in one run:
//   first paint: the project paints a window whose tree was just built and laid out (before the clock)
//     and has never been painted, so its 33 cached label and drawing layers are made and drawn; the
//     reference draws the picture once. Both have drawn before in this process: typefaces, glyphs and
//     decoded pictures are warm on both sides; only the project's layers are new.
//   repaints: each run repaints the same window `--repaints` times; the project copies its cached
//     layers, the reference draws everything again each time.
// Both pictures are written as PNGs in the working folder and compared pixel by pixel, the first
// paint's too: any pixel that differs ends the program with 1. The program's scratch folder goes
// however it ends (bench::makeTemporaryFolder).
//
//   render_bench [--pairs 15] [--warmup 1] [--repaints 20]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include "bench/cairo_calls_reference.h"
#include "bench/side_by_side.h"
#include "engine/command_client.h"
#include "engine/configuration.h"
#include "engine/plugin_repository.h"
#include "frontend/main_screen.h"
#include "frontend/style_presets.h"
#include "frontend/top_bar.h"
#include "net/offline_data_loader.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/error_handler.h"
#include "sdk/src/common/util/immediate_task_executor.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/resource.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/recording_canvas.h"
#include "ui/gfx/region.h"

namespace fs = boost::filesystem;

namespace qm {
namespace {

constexpr int kWidth = 1425;
constexpr int kHeight = 675;
constexpr float kTopBarHeight = 54;

class PrintingErrorHandler final : public ErrorHandler {
  public:
    void fatalError(const Error& error) override { std::fprintf(stderr, "%ls\n", error.describe().c_str()); }
    void nonFatalError(const Error& error) override { fatalError(error); }
};

// The resources of the built bundle, with the sample catalogue's product pictures beside them.
fs::path makeResources(const fs::path& root) {
    const fs::path catalogue = root / "catalogue";
    const std::string command =
        "'" QM_SOURCE_FOLDER "/tools/make-sample-catalogue' '" + catalogue.string() + "' >/dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("tools/make-sample-catalogue failed");
    const fs::path resources = root / "resources";
    fs::create_directories(resources);
    for (const auto& entry : fs::directory_iterator(QM_BUNDLE_RESOURCES))
        fs::create_symlink(entry.path(), resources / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(catalogue / "resources"))
        fs::copy_file(entry.path(), resources / entry.path().filename());
    return resources;
}

// The window's tree as the controller builds it, in Idle after the start-up flow.
struct Window {
    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
    EventSlot<InstallerMode> modeChanged;
    boost::shared_ptr<TopBar> topBar;
    boost::shared_ptr<MainScreen> list;

    Window() {
        const boost::shared_ptr<UIRoot>& root = ui->root();
        root->setFixedSize(kWidth, kHeight);
        root->backgroundColor = 0xff000000;
        root->setKeepChildrenInside(true);
        root->applyStyles(windowStyle());
        topBar = boost::make_shared<TopBar>(
            TopBar::Sources{[] { return InstallerMode::Idle; }, [] { return true; }, [] { return false; }},
            modeChanged);
        topBar->setHorizontalAlignment(3);
        root->addChild(topBar);
        const auto content = boost::make_shared<UIComponent>();
        content->anchorAll(kTopBarHeight, 0, 0, 0);
        list = boost::make_shared<MainScreen>(modeChanged, [] { return InstallerMode::Idle; });
        list->setHorizontalAlignment(3);
        list->setVerticalAlignment(3);
        content->addChild(list);
        root->addChild(content);
        modeChanged.emit(InstallerMode::Idle);
        for (int pass = 0; pass < 20; ++pass)
            ui->processPendingUpdates();
    }

    void render(gfx::Canvas& canvas) { ui->render(canvas, gfx::Region(gfx::IRect::makeWH(kWidth, kHeight))); }
};

void setCachedBelow(UIComponent& component, bool cached, std::vector<UIComponent*>& changed) {
    if (component.isCached() != cached) {
        component.setCached(cached);
        changed.push_back(&component);
    }
    for (const auto& child : component.children())
        setCachedBelow(*child, cached, changed);
}

// A recording that keeps no pictures: every layer, filtered subtrees too, is drawn as calls.
class CallsOnlyCanvas final : public gfx::RecordingCanvas {
  public:
    std::unique_ptr<gfx::Surface> makeSurface(gfx::ISize) override { return nullptr; }
};

// The calls of a full repaint, each cached component painting its content rather than its layer.
std::vector<gfx::DrawCall> recordCalls(Window& window) {
    std::vector<UIComponent*> changed;
    setCachedBelow(*window.ui->root(), false, changed);
    window.ui->processPendingUpdates();
    CallsOnlyCanvas recording;
    window.render(recording);
    for (UIComponent* component : changed)
        component->setCached(true);
    window.ui->processPendingUpdates();
    return recording.calls();
}

struct Difference {
    long pixels = 0;
    int largest = 0;
};

Difference compare(const gfx::Image& ours, const std::uint32_t* theirs, int stride) {
    Difference difference;
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(theirs) +
                                                                 std::ptrdiff_t(y) * stride);
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t a = ours.pixelAt(x, y);
            const std::uint32_t b = row[x];
            if (a == b)
                continue;
            ++difference.pixels;
            for (int shift = 0; shift < 32; shift += 8)
                difference.largest = std::max(difference.largest,
                                              std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        }
    }
    return difference;
}

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

int repaintsOption(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--repaints")
            return std::max(1, std::atoi(argv[i + 1]));
    }
    return 20;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    using namespace qm;
    const bench::Options options = bench::parseOptions(argc, argv, {});
    const int repaints = repaintsOption(argc, argv);
    const fs::path root = bench::makeTemporaryFolder("qm-render-bench");
    fs::create_directories(root / "home");
    ::setenv("QUILLMARSH_ROOT", root.c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    int status = 0;
    try {
        initResourceFolder(makeResources(root));
        fs::create_directories(Paths::get().dataFolder);
        Configuration configuration;
        OfflineDataLoader loader(root / "catalogue/files/releases");
        PrintingErrorHandler errors;
        ImmediateTaskExecutor immediate;
        CommandClient commandClient;
        PluginRepository repository;
        ContextScope scope;
        scope.add(&configuration);
        scope.add<DataLoader>(&loader);
        scope.add<ErrorHandler>(&errors);
        scope.add<TaskExecutor>(&immediate);
        scope.add(&commandClient);
        scope.add(&repository);
        repository.reload();
        {
            Window window;
            // Recorded before the first paint, while no picture of a layer is kept to be copied.
            bench::CairoCallsReference reference(recordCalls(window), QM_BUNDLE_RESOURCES "/fonts", kWidth,
                                                 kHeight);
            const auto surface = gfx::RasterSurface::make({kWidth, kHeight});
            window.render(surface->canvas());
            const auto picture = surface->makeImageSnapshot();
            picture->writePng("render_bench_project.png");

            reference.draw();
            const auto drawn = gfx::Image::makeFromPixels(kWidth, kHeight, reference.pixels(),
                                                          std::size_t(reference.stride()));
            drawn->writePng("render_bench_reference.png");
            const Difference difference = compare(*picture, reference.pixels(), reference.stride());
            std::printf(
                "pictures: %ld of %d pixels differ, by at most %d; reference texts from glyphs %d, "
                "calls it cannot draw %d\n",
                difference.pixels, kWidth * kHeight, difference.largest, reference.glyphTexts(),
                reference.skippedCalls());
            if (difference.pixels != 0)
                throw std::runtime_error("the project's picture differs from the reference's");

            const auto firstPaint = [&] {
                Window fresh;
                // A picture the paint must cover, so that the check after the pairs sees its pixels.
                surface->canvas().clear(0xffff00ff);
                const auto start = std::chrono::steady_clock::now();
                fresh.render(surface->canvas());
                return seconds(start);
            };
            const auto referencePaint = [&] {
                const auto start = std::chrono::steady_clock::now();
                reference.draw();
                return seconds(start);
            };
            bench::printPairs("main window, first paint", bench::runInterleaved(options.pairs, options.warmup,
                                                                                firstPaint, referencePaint));
            // The surface holds the last new window's first paint: the timed paints drew the picture.
            const Difference firstDifference =
                compare(*surface->makeImageSnapshot(), reference.pixels(), reference.stride());
            std::printf("first paint pictures: %ld of %d pixels differ, by at most %d\n",
                        firstDifference.pixels, kWidth * kHeight, firstDifference.largest);
            if (firstDifference.pixels != 0)
                throw std::runtime_error("the first paint's picture differs from the reference's");

            const auto project = [&] {
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < repaints; ++i)
                    window.render(surface->canvas());
                return seconds(start);
            };
            const auto cairo = [&] {
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < repaints; ++i)
                    reference.draw();
                return seconds(start);
            };
            const bench::PairResult result =
                bench::runInterleaved(options.pairs, options.warmup, project, cairo);
            bench::printPairs("main window, " + std::to_string(repaints) + " full repaints", result);
        }
        Images::freeAll();
        Fonts::freeAll();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_bench: %s\n", e.what());
        status = 1;
    }
    return status;
}

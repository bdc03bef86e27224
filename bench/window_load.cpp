// Runs one window for a while and reports what it cost: an idle window (nothing changes), or one with
// a component that ticks and repaints a small area every frame. Prints the process's CPU time over the
// wall time of the run (getrusage) and the frames per second. Needs a display (bench/window_load.sh
// starts a private Xvfb).
//
//   window_load idle|ticking SECONDS
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <boost/make_shared.hpp>

#include "bench/panel_scene.h"
#include "platform/linux/window/ui_window_sdl.h"
#include "sdk/src/common/util/event_loop.h"
#include "ui/core/ui.h"
#include "ui/core/ui_component.h"
#include "ui/core/ui_root.h"

namespace {

using namespace qm;

// A small square that changes colour every frame, as a spinner would.
class Blinker : public UIComponent {
  public:
    void tick() override {
        backgroundColor = (backgroundColor == 0xFFE8A33Du) ? 0xFF2B4C7Eu : 0xFFE8A33Du;
        repaint();
        requestTick();
    }
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto const seconds = [](timeval const& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "idle") != 0 && std::strcmp(argv[1], "ticking") != 0)) {
        std::fprintf(stderr, "usage: window_load idle|ticking SECONDS\n");
        return 2;
    }
    bool const ticking = std::strcmp(argv[1], "ticking") == 0;
    double const seconds = std::atof(argv[2]);

    auto ui = boost::make_shared<UI>();
    auto root = ui->root();
    bench::addPanelScene(*root);
    auto blinker = boost::make_shared<Blinker>();
    blinker->setFixedSize(24, 24);
    blinker->anchorTopLeft(760, 460);
    root->addChild(blinker);
    int frames = 0;
    auto const token = boost::make_shared<const int>(0);
    ui->frameDone.connect(token, [&](UI&) { ++frames; });

    auto window = makeUIWindowSdl();
    window->create(UIWindow::Normal, UIWindow::NoFlags, nullptr, ui);
    window->bringToFront();
    // Settle: the first frames paint the whole window.
    runEventLoopUntil([] { return false; }, std::chrono::milliseconds(500));
    if (ticking) {
        blinker->requestTick();
    }

    frames = 0;
    double const cpuBefore = cpuSeconds();
    auto const wallBefore = std::chrono::steady_clock::now();
    runEventLoopUntil([] { return false; }, std::chrono::milliseconds(long(seconds * 1000)));
    double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    double const cpu = cpuSeconds() - cpuBefore;
    std::printf("%s: %.2f s wall, %.4f s CPU (%.3f %%), %d frames (%.1f frames/s)\n", argv[1], wall, cpu,
                100.0 * cpu / wall, frames, frames / wall);
    window->close();
    return 0;
}

// One toolkit window while another program moves the pointer over it: the window's CPU time
// (getrusage, this process only) from the first move to the moment the UI has the pointer at the last
// one. The window takes the X server's messages one of three ways:
//   filtered    as the product does: only those that are news of the window's place are queued
//   unfiltered  every message queued as an SDL event (the filter removed once the window is open)
//   off         no message of the window system at all (SDL_SYSWMEVENT off), as the window once was
// Prints "cpu SECONDS wall SECONDS". Needs a display (bench/pointer_moves.sh starts a private Xvfb).
//
//   pointer_load filtered|unfiltered|off MOVES INTERVAL_US -- MOVER [MOVER-ARGUMENT...]
// The mover is run with the arguments and then X Y WIDTH HEIGHT MOVES INTERVAL_US (bench/pointer_mover):
// it ends with the pointer at X + 3, Y + 3.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>
#include <boost/make_shared.hpp>

#include "bench/panel_scene.h"
#include "platform/linux/window/ui_window_sdl.h"
#include "sdk/src/common/util/event_loop.h"
#include "ui/core/ui.h"
#include "ui/core/ui_component.h"
#include "ui/core/ui_root.h"

extern char** environ;

namespace {

using namespace qm;
using namespace std::chrono_literals;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto const seconds = [](timeval const& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int usage() {
    std::fprintf(stderr,
                 "usage: pointer_load filtered|unfiltered|off MOVES INTERVAL_US -- MOVER [ARGUMENT...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        return usage();
    }
    std::string const mode = argv[1];
    if (mode != "filtered" && mode != "unfiltered" && mode != "off") {
        return usage();
    }

    // The scene of bench/window_load.
    auto ui = boost::make_shared<UI>();
    auto root = ui->root();
    bench::addPanelScene(*root);

    auto window = makeUIWindowSdl();
    window->create(UIWindow::Normal, UIWindow::Resizable, nullptr, ui);
    window->bringToFront();
    runEventLoopUntil([] { return false; }, 500ms);
    if (mode == "unfiltered") {
        SDL_SetEventFilter(nullptr, nullptr);
    } else if (mode == "off") {
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    }
    auto* const sdlWindow = static_cast<SDL_Window*>(window->nativeHandle());
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(sdlWindow, &x, &y);
    SDL_GetWindowSize(sdlWindow, &width, &height);

    std::vector<std::string> arguments(argv + 5, argv + argc);
    for (int v : {x, y, width, height}) {
        arguments.push_back(std::to_string(v));
    }
    arguments.push_back(argv[2]);
    arguments.push_back(argv[3]);
    std::vector<char*> raw;
    for (auto& a : arguments) {
        raw.push_back(a.data());
    }
    raw.push_back(nullptr);

    double const cpuBefore = cpuSeconds();
    auto const wallBefore = std::chrono::steady_clock::now();
    pid_t mover = 0;
    if (posix_spawnp(&mover, raw[0], nullptr, nullptr, raw.data(), environ) != 0) {
        std::fprintf(stderr, "pointer_load: cannot start %s\n", raw[0]);
        return 1;
    }
    // The last move is the mover's last act: once the UI has it, every move has been handled.
    gfx::Point const last{3, 3};
    bool const handled = runEventLoopUntil([&] { return ui->mousePosition() == last; }, 300s);
    double const cpu = cpuSeconds() - cpuBefore;
    double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    window->close();
    int status = 0;
    waitpid(mover, &status, 0);
    if (!handled || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "pointer_load: the moves did not all arrive (mover status %d)\n", status);
        return 1;
    }
    std::printf("cpu %.4f wall %.3f\n", cpu, wall);
    return 0;
}

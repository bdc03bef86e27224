// placement_recorder TITLE SECONDS: opens the installer's kind of window (1425 x 675, at least
// 1000 x 400, centred) on $DISPLAY under the title, tells its X window on standard error, and writes each news its placement hears, with the
// answer, as rows of the placement tracker's tests on standard output, for SECONDS.
// tools/record-placement runs it under real window managers.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <SDL.h>
#include <SDL_syswm.h>
#include <boost/make_shared.hpp>

#include "platform/linux/window/placement_tracker.h"
#include "platform/linux/window/ui_window_sdl.h"
#include "sdk/src/common/util/event_loop.h"
#include "tests/support/placement_record.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: placement_recorder TITLE SECONDS\n");
        return 2;
    }
    std::string const title = argv[1];
    auto const seconds = std::chrono::seconds(std::atoi(argv[2]));
    qm::test::PlacementRecord record(std::cout);
    qm::UIWindowSdl::setPlacementWitness([&record](char const* request, qm::PlacementNews const& news,
                                                   qm::PlacementAnswer const& answer, int mover) {
        record.write(request, news, answer, static_cast<qm::Mover>(mover));
    });
    auto ui = boost::make_shared<qm::UI>();
    ui->root()->setFixedSize(1425, 675);
    ui->root()->setMinSize(1000, 400);
    ui->root()->backgroundColor = 0xff3366cc;
    auto window = qm::makeUIWindowSdl();
    window->create(qm::UIWindow::Normal, qm::UIWindow::Resizable, nullptr, ui);
    window->setTitle(std::wstring(title.begin(), title.end()));
    window->centerOnScreen();
    window->bringToFront();
    // The X window, for the script that acts on it.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window->nativeHandle()), &info) == SDL_TRUE) {
        std::cerr << "window " << info.info.x11.window << std::endl;
    }
    qm::runEventLoopUntil([] { return false; }, seconds);
    window->close();
    qm::UIWindowSdl::setPlacementWitness(nullptr);
    return 0;
}

/*
 * Starts Xephyr as a client of the private Xvfb in host_ by handing it that server's name as
 * DISPLAY, and keeps the process and the nested display's name.
 */
#include "tests/support/xephyr_display.h"

#include <signal.h>

#include <string>

#include "tests/support/x_server_process.h"

namespace qm::test {

// The host is at least as large as any size the nested screen takes.
XephyrDisplay::XephyrDisplay(int width, int height) : host_(1920, 1200) {
    std::string const screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    auto started =
        startXServer({"Xephyr", "-displayfd", "3", "-screen", screen, "-nolisten", "tcp", "-noreset"},
                     {"DISPLAY=" + host_.name()});
    server_.emplace(std::move(started.process));
    name_ = std::move(started.name);
}

XephyrDisplay::~XephyrDisplay() {
    // Sent before the members go, so Xephyr is told to stop while its host still runs.
    server_->kill(SIGTERM);
}

bool XephyrDisplay::resize(int width, int height) {
    ChildProcess xrandr({"xrandr", "-s", std::to_string(width) + "x" + std::to_string(height)},
                        {"DISPLAY=" + name_});
    return xrandr.wait() == 0;
}

}  // namespace qm::test

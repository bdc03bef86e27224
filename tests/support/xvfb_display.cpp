/*
 * Starts Xvfb through startXServer, keeps the process and display name that returns, and sends
 * SIGTERM on destruction.
 */
#include "tests/support/xvfb_display.h"

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/x_server_process.h"

namespace qm::test {

XvfbDisplay::XvfbDisplay(int width, int height) {
    // 1280 and 800 give "1280x800x24", the last part the depth.
    std::string const screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    auto started =
        startXServer({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
    server_.emplace(std::move(started.process));
    name_ = std::move(started.name);
}

XvfbDisplay::~XvfbDisplay() {
    server_->kill(SIGTERM);
}

}  // namespace qm::test

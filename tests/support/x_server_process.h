// startXServer: starts an X server program (Xvfb, or Xephyr inside another server) that picks a free
// display number and reports it through -displayfd, so tests can each run their own side by side.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace qm::test {

struct XServerProcess {
    ChildProcess process;
    // ":N", for DISPLAY or XOpenDisplay.
    std::string name;
};

// `words` start with the program and must hold "-displayfd 3". Throws std::runtime_error when the
// server cannot be started or reports no display within the safety-net time.
XServerProcess startXServer(std::vector<std::string> const& words,
                            std::vector<std::string> const& environment = {});

}  // namespace qm::test

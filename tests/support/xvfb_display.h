// XvfbDisplay: a private X server for one end-to-end window test. Xvfb picks a free display number
// and reports it through -displayfd, so tests can each run their own server side by side; the
// server is stopped and reaped when the object goes, and killed by the kernel when the test program
// dies first, so a crash leaves no server behind. Only tests labelled "xvfb" use it.
#pragma once

#include <optional>
#include <string>

#include "tests/support/child_process.h"

namespace qm::test {

class XvfbDisplay {
  public:
    // Starts Xvfb with one screen of the given size at 24 bits. Throws std::runtime_error when it
    // cannot be started or reports no display within the safety-net time.
    explicit XvfbDisplay(int width = 1280, int height = 800);
    ~XvfbDisplay();
    XvfbDisplay(XvfbDisplay const&) = delete;
    XvfbDisplay& operator=(XvfbDisplay const&) = delete;

    // ":N", for DISPLAY or XOpenDisplay.
    std::string const& name() const { return name_; }

  private:
    std::optional<ChildProcess> server_;
    std::string name_;
};

}  // namespace qm::test

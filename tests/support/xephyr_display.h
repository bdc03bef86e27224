// XephyrDisplay: a private X server whose screen can change its size (RandR), for window tests that
// watch a screen shrink: Xephyr nested in a private Xvfb, whose own screen has one fixed size. Both
// go with the object and die with the test program. Only tests labelled "xvfb" use it.
#pragma once

#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/xvfb_display.h"

namespace qm::test {

class XephyrDisplay {
  public:
    // A screen of the given size at 24 bits. Throws std::runtime_error when a server cannot be
    // started or reports no display within the safety-net time.
    XephyrDisplay(int width, int height);
    ~XephyrDisplay();
    XephyrDisplay(XephyrDisplay const&) = delete;
    XephyrDisplay& operator=(XephyrDisplay const&) = delete;

    // ":N", for DISPLAY or XOpenDisplay.
    std::string const& name() const { return name_; }

    // Sets the screen's size as a user's display settings do (xrandr -s); true once the server
    // has taken it.
    bool resize(int width, int height);

  private:
    XvfbDisplay host_;
    std::optional<ChildProcess> server_;
    std::string name_;
};

}  // namespace qm::test

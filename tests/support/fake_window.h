// FakeWindow: a UIWindow for tests that records the pointer calls. Like the desktop the toolkit was
// first made for, it cannot lock the pointer; a warp lands on whole device pixels.
#pragma once

#include <vector>

#include "ui/core/ui_window.h"
#include "ui/gfx/point.h"

namespace qm::test {

class FakeWindow : public UIWindow {
  public:
    bool showCursor() override;
    bool hideCursor() override;
    // Rounds the point to whole pixels and records where the pointer landed.
    bool warpMouse(float* x, float* y) override;
    void close() override;

    int shows = 0;
    int hides = 0;
    int closes = 0;
    std::vector<gfx::Point> warps;
};

}  // namespace qm::test

// XWindowFacts: what the X server knows of a top-level window found by its title: its place and size
// on the screen and the minimum size its size hints ask for. For window tests and journeys.
#pragma once

#include <optional>
#include <string>

namespace qm::test {

struct XWindowFacts {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // From WM_NORMAL_HINTS; 0 when the window sets no minimum.
    int minWidth = 0;
    int minHeight = 0;
};

// The first window below the root whose WM_NAME is the title; nothing when there is none. Throws
// std::runtime_error when the display cannot be opened.
std::optional<XWindowFacts> findXWindow(const std::string& display, const std::string& title);

}  // namespace qm::test

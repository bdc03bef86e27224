// dragPointer: a person's drag with the first button on a test display, through XTest: pressed at a
// point, moved in steps, released. For dragging a window manager's frames by their title bars and
// corners.
#pragma once

#include <string>

namespace qm::test {

// Presses at (x, y), moves by (dx, dy) in steps and releases; returns once the server has taken the
// last event. Throws std::runtime_error when the display cannot be opened or lacks XTest.
void dragPointer(std::string const& display, int x, int y, int dx, int dy);

}  // namespace qm::test

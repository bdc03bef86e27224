/*
 * Counts or records the calls a test makes on the window and reports success for the pointer
 * calls.
 */
#include "tests/support/fake_window.h"

#include <cmath>

namespace qm::test {

bool FakeWindow::showCursor() {
    ++shows;
    return true;
}

bool FakeWindow::hideCursor() {
    ++hides;
    return true;
}

bool FakeWindow::warpMouse(float* x, float* y) {
    *x = std::round(*x);
    *y = std::round(*y);
    // Recorded after rounding: a warp to (2.5, 3.2) is kept as (3, 3).
    warps.push_back({*x, *y});
    return true;
}

void FakeWindow::close() {
    ++closes;
}

}  // namespace qm::test

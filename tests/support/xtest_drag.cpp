#include "tests/support/xtest_drag.h"

#include <X11/extensions/XTest.h>

#include "tests/support/x_frame.h"

namespace qm::test {

namespace {

// The hand's pace: the server holds each event this long after the one before, as a hand does.
// A manager answers a press by grabbing the server or the pointer and reading where it is, or first
// tells a click from a drag; events that all arrive at once overtake that and it sees no drag (fvwm
// still took a drag at 15 ms a step for a move, not for a resize).
constexpr unsigned long kPaceMs = 50;
constexpr int kSteps = 12;

}  // namespace

void dragPointer(std::string const& display, int x, int y, int dx, int dy) {
    // Not held up by the grab of a manager that draws the move's outline until the button comes up.
    auto const hand = openUngrabbableDisplay(display);
    Display* d = hand.get();
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, kPaceMs);
    // Some managers take the first motion as where the drag starts: a hand moves a little first.
    XTestFakeMotionEvent(d, -1, x + (dx > 0) - (dx < 0), y + (dy > 0) - (dy < 0), kPaceMs);
    for (int i = 1; i <= kSteps; ++i)
        XTestFakeMotionEvent(d, -1, x + dx * i / kSteps, y + dy * i / kSteps, kPaceMs);
    // A hand stops before it lets go: a manager that follows the pointer on a timer gets there.
    XTestFakeMotionEvent(d, -1, x + dx, y + dy, kPaceMs);
    XTestFakeButtonEvent(d, 1, False, kPaceMs);
    XSync(d, False);
}

}  // namespace qm::test

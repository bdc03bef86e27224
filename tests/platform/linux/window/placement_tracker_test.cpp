// The placement tracker replayed from what windows heard: rows written by tests/support/placement_record
// while the installer's window ran on a private X server, under the window managers named, with
// the answers each row must get.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/window/placement_tracker.h"

namespace qm {
namespace {

constexpr bool held = true;
constexpr bool free = false;
using Size = std::optional<std::pair<int, int>>;
using Corner = std::optional<std::pair<int, int>>;
enum Request { open, centre, hear };

struct Row {
    Request request;
    DesktopRect window;
    FrameExtents frame;
    unsigned long holder;
    unsigned reparents;
    DesktopRect screen;
    DesktopRect workArea;
    bool pointerHeld;
    Mover verdict;
    Size size;
    Corner corner;
};

using enum Mover;

struct Sequence {
    char const* what;
    std::vector<Row> rows;
};

// The installer's window: 1425 x 675 wanted, at least 1000 x 400, sized by the program.
PlacementTracker installerWindow() {
    return PlacementTracker({1425, 675}, {1000, 400}, true);
}

void replay(Sequence const& s) {
    SCOPED_TRACE(s.what);
    PlacementTracker tracker = installerWindow();
    int line = 0;
    for (Row const& r : s.rows) {
        SCOPED_TRACE(testing::Message() << "row " << ++line);
        PlacementNews const news{r.window, r.frame,    r.holder,     r.reparents,
                                 r.screen, r.workArea, r.pointerHeld};
        PlacementAnswer answer;
        switch (r.request) {
            case open:
                answer = tracker.open(news);
                break;
            case centre:
                answer = tracker.centre(news);
                break;
            case hear:
                answer = tracker.hear(news);
                EXPECT_EQ(tracker.verdict(), r.verdict);
                break;
        }
        EXPECT_EQ(answer.size, r.size);
        EXPECT_EQ(answer.corner, r.corner);
    }
}

// Rows from the window tests' scripted window manager (tests/support/x_window_manager).
TEST(PlacementTrackerTest, TheScriptedWindowManagerAdoptsAndIsKilledAndStartedAgain) {
    constexpr DesktopRect screen{0, 0, 1024, 768};
    constexpr DesktopRect none{};
    replay({"started again",
            {
                {open, {-200, 46, 1425, 675}, {}, 0, 0, screen, none, free, Nobody, {{1024, 675}}, {{0, 46}}},
                {hear, {0, 46, 1024, 675}, {}, 0, 0, screen, none, free, Program, {}, {}},
                // Left by the user, its bottom 10 above the screen's.
                {hear, {15, 83, 1000, 675}, {}, 0, 0, screen, none, free, User, {}, {}},
                // Framed and shifted down by the title: put back once.
                {hear,
                 {19, 105, 1000, 675},
                 {4, 22, 4, 4},
                 1,
                 1,
                 screen,
                 none,
                 free,
                 WindowManager,
                 {},
                 {{15, 67}}},
                {hear, {19, 89, 1000, 675}, {4, 22, 4, 4}, 1, 1, screen, none, free, Program, {}, {}},
                // Killed: the window is back on the root where it was.
                {hear, {19, 89, 1000, 675}, {}, 0, 2, screen, none, free, WindowManager, {}, {}},
                // The next one's frame window bears the same id: put back where the frame was left.
                {hear,
                 {23, 111, 1000, 675},
                 {4, 22, 4, 4},
                 1,
                 2,
                 screen,
                 none,
                 free,
                 WindowManager,
                 {},
                 {{15, 67}}},
                {hear, {19, 89, 1000, 675}, {4, 22, 4, 4}, 1, 3, screen, none, free, WindowManager, {}, {}},
            }});
    replay({"beside a panel the manager keeps frames clear of",
            {
                {open,
                 {0, 0, 1425, 675},
                 {},
                 0,
                 0,
                 screen,
                 {60, 0, 964, 768},
                 free,
                 Nobody,
                 {{1000, 675}},
                 {{24, 46}}},
                {hear, {24, 46, 1000, 675}, {}, 0, 0, screen, {60, 0, 964, 768}, free, Program, {}, {}},
                {hear,
                 {64, 68, 1000, 675},
                 {4, 22, 4, 4},
                 1,
                 0,
                 screen,
                 {60, 0, 964, 768},
                 free,
                 WindowManager,
                 {},
                 {{16, 33}}},
                {hear,
                 {20, 55, 1000, 675},
                 {4, 22, 4, 4},
                 1,
                 0,
                 screen,
                 {60, 0, 964, 768},
                 free,
                 Program,
                 {},
                 {}},
                {hear,
                 {20, 55, 1000, 675},
                 {4, 22, 4, 4},
                 1,
                 1,
                 screen,
                 {60, 0, 964, 768},
                 free,
                 WindowManager,
                 {},
                 {}},
            }});
}

}  // namespace
}  // namespace qm

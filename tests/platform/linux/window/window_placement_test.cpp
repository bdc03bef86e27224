/*
 * Checks the window placement arithmetic on plain integers, with no display or window needed. Most
 * tests run a table of cases through one function and name the failing row by its text; as the
 * checks are EXPECT, one bad row doesn't stop the rest. Rectangles are x, y, width, height, and
 * positions and sizes come back as pairs. The tests share no state and can run in any order.
 */
#include "platform/linux/window/window_placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace qm {

// GoogleTest finds this by argument-dependent lookup when a rectangle comparison fails, so it
// stays outside the unnamed namespace below; otherwise the message would show raw bytes.
static void PrintTo(DesktopRect const& r, std::ostream* out) {
    *out << "{" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << "}";
}

namespace {

TEST(WindowPlacement, KeptInsideMovesOnlyWhatLiesOutside) {
    struct Case {
        const char* what;
        DesktopRect frame;
        std::pair<int, int> expected;
    };
    // The area spans x 0 to 1000 and y 30 to 730, so a 300 x 200 frame at (900, 600) moves to 1000
    // - 300 = 700 and 730 - 200 = 530. When a frame is too large, the left and top edges win over
    // the right and bottom.
    DesktopRect const visible{0, 30, 1000, 700};
    Case const cases[] = {
        {"inside stays", {100, 100, 300, 200}, {100, 100}},
        {"off the left and top", {-50, 0, 300, 200}, {0, 30}},
        {"off the right and bottom", {900, 600, 300, 200}, {700, 530}},
        {"wider than the area keeps its left edge in it", {-20, 100, 1200, 200}, {0, 100}},
        {"taller than the area keeps its top edge in it", {100, 200, 300, 900}, {100, 30}},
        {"larger both ways keeps its top-left corner in it", {300, 400, 1200, 900}, {0, 30}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(keptInside(c.frame, visible), c.expected) << c.what;
    }
}

TEST(WindowPlacement, KeptOnScreenGoesOverThePanelsOnlyAsFarAsTheFrameDoesNotFitBesideThem) {
    struct Case {
        const char* what;
        DesktopRect frame;
        std::pair<int, int> expected;
    };
    DesktopRect const display{0, 0, 1024, 768};
    // A panel takes the left 60 pixels and another the bottom 68. A frame 1000 wide exceeds the
    // area's 964 by 36, so it lands at 1024 - 1000 = 24, covering just 36 pixels of the left
    // panel.
    DesktopRect const area{60, 0, 964, 700};
    Case const cases[] = {
        {"fits the area: kept in it", {0, 100, 900, 300}, {60, 100}},
        {"wider than the area: its right edge meets the display's", {12, 100, 1000, 300}, {24, 100}},
        {"taller than the area: its top at the area's, over the panel below", {100, 50, 300, 740}, {100, 0}},
        {"wider than the display: the left edge on it", {300, 100, 1100, 300}, {0, 100}},
        {"larger than the display both ways: the top-left corner on it", {300, 100, 1100, 800}, {0, 0}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(keptOnScreen(c.frame, area, display), c.expected) << c.what;
    }
}

TEST(WindowPlacement, ContainsHoldsForRectanglesReachingPastTheLargestCoordinate) {
    // Here x + width exceeds INT_MAX, so a containment test that adds them as int would overflow.
    DesktopRect const endless{100, 100, INT_MAX, INT_MAX};
    EXPECT_TRUE(endless.contains(200, 200));
    EXPECT_FALSE(endless.contains(50, 200));
    EXPECT_FALSE(endless.contains(200, 50));
}

TEST(WindowPlacement, CenteredOnSplitsTheSpareRoom) {
    // The frame's own position plays no part: (1024 - 400) / 2 = 312 and (768 - 200) / 2 = 284.
    EXPECT_EQ(centeredOn({7, 9, 400, 200}, {0, 0, 1024, 768}), std::make_pair(312, 284));
    // The display's origin is added: 1024 + (800 - 400) / 2 = 1224.
    EXPECT_EQ(centeredOn({0, 0, 400, 200}, {1024, 0, 800, 600}), std::make_pair(1224, 200));
}

TEST(WindowPlacement, FittedSizeShrinksToTheRoomButNotBelowTheMinimum) {
    struct Case {
        const char* what;
        std::pair<int, int> room;
        std::pair<int, int> expected;
    };
    std::pair<int, int> const wanted{1425, 675};
    // Each axis is settled separately, and the minimum wins over the room: 800 x 300 still gives
    // 1000 x 400, larger than the room.
    std::pair<int, int> const minimum{1000, 400};
    Case const cases[] = {
        {"room to spare keeps the size", {1920, 1170}, {1425, 675}},
        {"narrow room takes the width", {1366, 740}, {1366, 675}},
        {"low room takes the height", {1500, 500}, {1425, 500}},
        {"room exactly the minimum", {1000, 400}, {1000, 400}},
        {"room below the minimum keeps the minimum", {800, 300}, {1000, 400}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(fittedSize(wanted, minimum, c.room), c.expected) << c.what;
    }
}

TEST(WindowPlacement, PlacementAreaIsTheUsablePartOfTheDisplayOrTheDisplay) {
    struct Case {
        const char* what;
        DesktopRect usable;
        DesktopRect expected;
    };
    // The result is the overlap with the display, or the whole display when the overlap is empty.
    // A usable area from x -200, 1400 wide, ends at 1200, so that width remains; from y 50, the
    // height is cut to 1200 - 50 = 1150.
    DesktopRect const display{0, 0, 1920, 1200};
    Case const cases[] = {
        {"the usable area as it is", {0, 30, 1920, 1170}, {0, 30, 1920, 1170}},
        {"empty: the display", {0, 0, 0, 0}, display},
        {"empty but placed on the display: the display", {100, 100, 0, 500}, display},
        {"on another display: the display", {1920, 0, 1280, 1024}, display},
        {"reaching past the largest coordinate: to the display's edges",
         {100, 100, INT_MAX, INT_MAX},
         {100, 100, 1820, 1100}},
        {"ending before it starts past the smallest coordinate: the display",
         {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
         display},
        {"touching the display's edge only: the display", {-300, 0, 300, 1200}, display},
        {"partly on the display: that part", {-200, 50, 1400, 1300}, {0, 50, 1200, 1150}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(placementArea(display, c.usable), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace qm

#include "platform/linux/window/window_placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace qm {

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

TEST(WindowPlacement, LeftByUserUndoesOnlyTheShiftOfAnAdoptionFromWhereTheWindowWasSeen) {
    struct Case {
        const char* what;
        DesktopRect window;
        std::pair<int, int> seenAt[2];
        DesktopRect expected;
    };
    FrameExtents const frame{10, 22, 10, 4};
    Case const cases[] = {
        {"shifted by the frame from its latest origin",
         {25, 115, 1000, 675},
         {{0, 46}, {15, 93}},
         {15, 93, 1000, 675}},
        {"shifted by the frame from the origin before",
         {25, 115, 1000, 675},
         {{15, 93}, {25, 115}},
         {15, 93, 1000, 675}},
        {"framed where it was", {15, 93, 1000, 675}, {{0, 46}, {15, 93}}, {15, 93, 1000, 675}},
        {"moved by other than the frame", {25, 114, 1000, 675}, {{0, 46}, {15, 93}}, {25, 114, 1000, 675}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(leftByUser(c.window, frame, c.seenAt), c.expected) << c.what;
    }
}

TEST(WindowPlacement, ContainsHoldsForRectanglesReachingPastTheLargestCoordinate) {
    DesktopRect const endless{100, 100, INT_MAX, INT_MAX};
    EXPECT_TRUE(endless.contains(200, 200));
    EXPECT_FALSE(endless.contains(50, 200));
    EXPECT_FALSE(endless.contains(200, 50));
}

TEST(WindowPlacement, CenteredOnSplitsTheSpareRoom) {
    EXPECT_EQ(centeredOn({7, 9, 400, 200}, {0, 0, 1024, 768}), std::make_pair(312, 284));
    EXPECT_EQ(centeredOn({0, 0, 400, 200}, {1024, 0, 800, 600}), std::make_pair(1224, 200));
}

TEST(WindowPlacement, FittedSizeShrinksToTheRoomButNotBelowTheMinimum) {
    struct Case {
        const char* what;
        std::pair<int, int> room;
        std::pair<int, int> expected;
    };
    std::pair<int, int> const wanted{1425, 675};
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

TEST(WindowPlacement, PlacedWindowFitsCentresAndKeepsFrameAndWindowInTheArea) {
    struct Case {
        const char* what;
        DesktopRect display;
        DesktopRect usable;
        FrameExtents frame;
        DesktopRect expected;
    };
    DesktopRect const big{0, 0, 1920, 1200};
    DesktopRect const laptop{0, 0, 1366, 768};
    DesktopRect const small{0, 0, 1024, 768};
    DesktopRect const tiny{0, 0, 800, 300};
    FrameExtents const none{};
    FrameExtents const titled{2, 30, 2, 2};
    Case const cases[] = {
        {"a bare screen centres the design size", big, big, none, {247, 262, 1425, 675}},
        {"an empty usable area counts as the screen", big, {0, 0, 0, 0}, none, {247, 262, 1425, 675}},
        {"a usable area off the display counts as the screen",
         big,
         {1920, 0, 1280, 1024},
         none,
         {247, 262, 1425, 675}},
        {"a partly overlapping usable area: fitted to the part on the display",
         big,
         {-200, 50, 1400, 1300},
         none,
         {0, 262, 1200, 675}},
        {"a usable area smaller than the minimum keeps the top-left in it",
         big,
         {100, 200, 800, 300},
         none,
         {100, 200, 1000, 400}},
        {"a left panel leaving less than the minimum width: over the panel, on the display",
         small,
         {60, 0, 964, 768},
         none,
         {24, 46, 1000, 675}},
        {"... and the frame on the display with it", small, {60, 0, 964, 768}, titled, {22, 60, 1000, 675}},
        {"a top panel leaving less than the minimum height: over the panel, on the display",
         laptop,
         {0, 400, 1366, 368},
         none,
         {0, 368, 1366, 400}},
        {"a usable area far smaller than the minimum: on the display",
         laptop,
         {600, 300, 100, 100},
         none,
         {366, 300, 1000, 400}},
        {"a usable area reaching past the largest coordinate ends at the display's edges",
         laptop,
         {100, 100, INT_MAX, INT_MAX},
         none,
         {100, 100, 1266, 668}},
        {"a usable area ending before it starts counts as the screen",
         laptop,
         {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
         none,
         {0, 46, 1366, 675}},
        {"a display reaching past the largest coordinate",
         {INT_MAX - 500, 0, 1000, 500},
         {INT_MAX - 500, 0, 1000, 500},
         none,
         {INT_MAX - 500, 0, 1000, 500}},
        {"frame extents larger than any display: the frame's corner on it",
         big,
         big,
         {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
         {INT_MAX, INT_MAX, 1000, 400}},
        {"a screen smaller than the minimum keeps the top-left on it", tiny, tiny, none, {0, 0, 1000, 400}},
        {"... and with an empty usable area", tiny, {0, 0, 0, 0}, none, {0, 0, 1000, 400}},
        {"... and the frame's top-left with it", tiny, tiny, titled, {2, 30, 1000, 400}},
        {"a panel on the left", big, {300, 0, 1620, 1200}, none, {300, 262, 1425, 675}},
        {"a panel on the right", big, {0, 0, 1620, 1200}, none, {195, 262, 1425, 675}},
        {"a panel at the top", big, {0, 300, 1920, 900}, none, {247, 300, 1425, 675}},
        {"a panel at the bottom", big, {0, 0, 1920, 900}, none, {247, 225, 1425, 675}},
        {"a panel that leaves less than the design height",
         laptop,
         {0, 100, 1366, 668},
         none,
         {0, 100, 1366, 668}},
        {"the frame takes its room from the window", laptop, laptop, {1, 28, 1, 1}, {1, 60, 1364, 675}},
        {"the frame stays clear of a top panel", big, {0, 300, 1920, 900}, titled, {247, 330, 1425, 675}},
        {"a frame on a screen of the minimum size keeps the title on it",
         {0, 0, 1000, 400},
         {0, 0, 1000, 400},
         titled,
         {2, 30, 1000, 400}},
        {"a second display whose usable area the desktop left out",
         {1920, 0, 1280, 1024},
         big,
         none,
         {1920, 174, 1280, 675}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(placedWindow({c.display, c.usable, c.frame, {1425, 675}, {1000, 400}}), c.expected)
            << c.what;
    }
}

}  // namespace
}  // namespace qm

#include "platform/linux/window/window_placement.h"

#include <gtest/gtest.h>

namespace qm {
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
        {"wider than the area meets the right edge", {-20, 100, 1200, 200}, {-200, 100}},
        {"taller than the area meets the top edge", {100, 200, 300, 900}, {100, 30}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(keptInside(c.frame, visible), c.expected) << c.what;
    }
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

}  // namespace
}  // namespace qm

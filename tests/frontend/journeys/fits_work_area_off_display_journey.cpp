// The first start on a 1920 x 1200 screen whose desktop reports a usable area off it: a second
// monitor to its right, with this one left out.
#include "tests/frontend/journeys/fits_screen_journey.h"

namespace qm {
namespace {

TEST(FitsScreenJourney, AUsableAreaOffTheScreenCountsAsTheWholeScreen) {
    test::firstStartOpensInside("fits-work-area-off-display", {1920, 1200},
                                test::WorkArea{1920, 0, 1280, 1024}, gfx::IRect::makeWH(1920, 1200),
                                {1425, 675});
}

}  // namespace
}  // namespace qm

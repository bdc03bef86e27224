// The first start on a 1920 x 1200 screen whose desktop reports an empty usable area.
#include "tests/frontend/journeys/fits_screen_journey.h"

namespace qm {
namespace {

TEST(FitsScreenJourney, AnEmptyUsableAreaCountsAsTheWholeScreen) {
    test::firstStartOpensInside("fits-empty-work-area", {1920, 1200}, test::WorkArea{0, 0, 0, 0},
                                gfx::IRect::makeWH(1920, 1200), {1425, 675});
}

}  // namespace
}  // namespace qm

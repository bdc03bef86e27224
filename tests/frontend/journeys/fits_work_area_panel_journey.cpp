// The first start on a 1366 x 768 screen with a 100 pixel panel along its top.
#include "tests/frontend/journeys/fits_screen_journey.h"

namespace qm {
namespace {

TEST(FitsScreenJourney, TheWindowStaysClearOfAPanel) {
    test::firstStartOpensInside("fits-under-a-panel", {1366, 768}, test::WorkArea{0, 100, 1366, 668},
                                gfx::IRect::makeLTRB(0, 100, 1366, 768), {1366, 668});
}

}  // namespace
}  // namespace qm

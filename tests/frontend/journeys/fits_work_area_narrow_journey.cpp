// The first start on a 1024 x 768 screen with a 60 pixel panel along its left edge: the 964 pixels
// beside it are narrower than the window's 1000 pixel minimum, so the window goes over the panel
// rather than off the screen.
#include "tests/frontend/journeys/fits_screen_journey.h"

namespace qm {
namespace {

TEST(FitsScreenJourney, TheWindowTooWideBesideAPanelStaysOnTheScreen) {
    test::firstStartOpensInside("fits-beside-a-wide-panel", {1024, 768}, test::WorkArea{60, 0, 964, 768},
                                gfx::IRect::makeWH(1024, 768), {1000, 675});
}

}  // namespace
}  // namespace qm

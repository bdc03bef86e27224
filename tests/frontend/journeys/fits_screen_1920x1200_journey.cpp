// The first start on a 1920 x 1200 screen.
#include "tests/frontend/journeys/fits_screen_journey.h"

namespace qm {
namespace {

TEST(FitsScreenJourney, OpensInsideA1920x1200ScreenAndAcceptLeadsOn) {
    test::firstStartFitsTheScreen(1920, 1200);
}

}  // namespace
}  // namespace qm

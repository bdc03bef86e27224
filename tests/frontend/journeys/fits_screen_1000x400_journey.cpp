// The first start on a 1000 x 400 screen.
#include "tests/frontend/journeys/fits_screen_journey.h"

namespace qm {
namespace {

TEST(FitsScreenJourney, OpensInsideA1000x400ScreenAndAcceptLeadsOn) {
    test::firstStartFitsTheScreen(1000, 400);
}

}  // namespace
}  // namespace qm

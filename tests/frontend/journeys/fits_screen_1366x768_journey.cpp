// The first start on a 1366 x 768 screen.
#include "tests/frontend/journeys/fits_screen_journey.h"

namespace qm {
namespace {

TEST(FitsScreenJourney, OpensInsideA1366x768ScreenAndAcceptLeadsOn) {
    test::firstStartFitsTheScreen(1366, 768);
}

}  // namespace
}  // namespace qm

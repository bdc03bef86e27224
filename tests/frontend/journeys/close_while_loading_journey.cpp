// Closing the window while the index still drips: the run ends with 0 at once, the load's handler
// never runs and no account request is made.
#include <gtest/gtest.h>

#include "tests/frontend/journeys/installer_journey.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::ScriptedAnswer;

TEST(CloseWhileLoadingJourney, EndsWithZeroWhileTheIndexDrips) {
    test::Journey journey("close-while-loading");
    const std::string index = test::JourneyServer::cataloguePath("index.json");
    journey.server().scripted().enqueue(index,
                                        ScriptedAnswer::ok(test::JourneyCatalogue::index()).drip(16, 100ms));
    journey.sandbox().writeConfiguration("{}");

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(test::waitForText(driver, L"Loading..."));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Loading..."));
            EXPECT_EQ(journey.server().scripted().requestCount(index), 1u);
            driver.screenshot("dripping");
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(journey.server().scripted().requestCount("/data/getSession"), 0u);
}

}  // namespace
}  // namespace qm

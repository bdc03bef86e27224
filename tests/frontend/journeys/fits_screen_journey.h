// The first start on a screen of a given size: the window opens inside the screen, at its design
// size reduced to the screen (never below its 1000 x 400 minimum), and the agreement's "Accept",
// clicked where the screen shows it, leads to the next screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "tests/frontend/journeys/installer_journey.h"
#include "tests/support/x_window_facts.h"

namespace qm::test {

inline void firstStartFitsTheScreen(int screenWidth, int screenHeight) {
    Journey journey("fits-" + std::to_string(screenWidth) + "x" + std::to_string(screenHeight),
                    {screenWidth, screenHeight});
    const int exitCode = runInstallerJourney(journey, {"--skipUpdate"}, [&](JourneyDriver& driver) {
        ASSERT_TRUE(driver.waitFor([] {
            SuperSoaker* controller = runningController();
            return controller && controller->mode() == InstallerMode::Eula;
        }));
        ASSERT_TRUE(waitUntilDrawn(driver, L"Accept", 0xff222222));

        std::optional<XWindowFacts> facts;
        ASSERT_TRUE(waitUntil([&] {
            return (facts = findXWindow(journey.displayName(), "Quillmarsh Installer")).has_value();
        }));
        EXPECT_EQ(facts->width, std::clamp(1425, 1000, screenWidth));
        EXPECT_EQ(facts->height, std::clamp(675, 400, screenHeight));
        EXPECT_GE(facts->x, 0);
        EXPECT_GE(facts->y, 0);
        EXPECT_LE(facts->x + facts->width, screenWidth);
        EXPECT_LE(facts->y + facts->height, screenHeight);
        // The window's own idea of its place and size agrees with the server's.
        const gfx::IRect window = *driver.onMainThread(installerWindowRect);
        EXPECT_EQ(window, gfx::IRect::makeXYWH(facts->x, facts->y, facts->width, facts->height));
        ASSERT_TRUE(driver.waitFor(uiAtRest));
        driver.screenshot("agreement");

        clickText(driver, L"Accept");
        ASSERT_TRUE(driver.waitFor([] { return runningController()->mode() == InstallerMode::Configure; }))
            << "Accept was clicked through";
        ASSERT_TRUE(driver.waitFor([] { return screenRectOfTextNow(L"Hello!").has_value() && uiAtRest(); }));
        driver.screenshot("hello");
        requestClose(driver);
    });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace qm::test

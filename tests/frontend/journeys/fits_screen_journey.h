// The first start on a screen of a given size, with the usable area a desktop reports (none on a bare
// server): the window opens inside the screen and clear of the desktop's panels, at its design size
// reduced to the room (never below its 1000 x 400 minimum), and the agreement's "Accept", clicked
// where the screen shows it, leads to the next screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "tests/frontend/journeys/installer_journey.h"
#include "tests/support/x_window_facts.h"
#include "tests/support/x_work_area.h"

namespace qm::test {

// What the desktop reports as the usable area (_NET_WORKAREA): left, top, width, height.
struct WorkArea {
    long x, y, width, height;
};

// `room` is the part of the screen the window must lie in; `expected` its size there.
inline void firstStartOpensInside(const std::string& name, gfx::ISize screen,
                                  std::optional<WorkArea> workArea, gfx::IRect room, gfx::ISize expected) {
    Journey journey(name, screen);
    if (workArea)
        setWorkArea(journey.displayName(), workArea->x, workArea->y, workArea->width, workArea->height);
    const int exitCode = runInstallerJourney(journey, {"--skipUpdate"}, [&](JourneyDriver& driver) {
        ASSERT_TRUE(driver.waitFor([] {
            SuperSoaker* controller = runningController();
            return controller && controller->mode() == InstallerMode::Eula;
        }));
        // The window is placed before it is shown: where it is decides whether it can be seen at all.
        std::optional<XWindowFacts> facts;
        ASSERT_TRUE(waitUntil([&] {
            return (facts = findXWindow(journey.displayName(), "Quillmarsh Installer")).has_value();
        }));
        EXPECT_EQ(facts->width, expected.width);
        EXPECT_EQ(facts->height, expected.height);
        EXPECT_GE(facts->x, room.left);
        EXPECT_GE(facts->y, room.top);
        EXPECT_LE(facts->x + facts->width, room.right);
        EXPECT_LE(facts->y + facts->height, room.bottom);
        // The window's own idea of its place and size agrees with the server's.
        const gfx::IRect window = *driver.onMainThread(installerWindowRect);
        EXPECT_EQ(window, gfx::IRect::makeXYWH(facts->x, facts->y, facts->width, facts->height));
        ASSERT_TRUE(waitUntilDrawn(driver, L"Accept", 0xff222222));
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

inline void firstStartFitsTheScreen(int screenWidth, int screenHeight) {
    firstStartOpensInside("fits-" + std::to_string(screenWidth) + "x" + std::to_string(screenHeight),
                          {screenWidth, screenHeight}, std::nullopt,
                          gfx::IRect::makeWH(screenWidth, screenHeight),
                          {std::clamp(1425, 1000, screenWidth), std::clamp(675, 400, screenHeight)});
}

}  // namespace qm::test

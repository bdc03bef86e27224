// J7, the settings: the cog opens "Settings" with Cancel and a disabled "Apply", the cog highlighted
// and not pressable; Cancel returns to the product list and leaves the configuration file as it was.
#include <gtest/gtest.h>

#include "frontend/configuration_screen.h"
#include "tests/frontend/journeys/product_list_journey.h"
#include "tests/support/temp_folder.h"
#include "ui/core/style_tags.h"

namespace qm {
namespace {

boost::shared_ptr<ConfigurationScreen> settingsScreen() {
    return boost::dynamic_pointer_cast<ConfigurationScreen>(
        test::runningController()->screen(InstallerMode::Configure));
}

TEST(J7Settings, TheCogOpensSettingsAndCancelKeepsTheFile) {
    test::Journey journey("j7-settings");
    journey.sandbox().writeConfiguration(test::kAuAndVst3);
    const boost::filesystem::path file = journey.sandbox().dataFolder() / "quillMarsh.conf";
    const std::string before = test::readFileText(file);

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(driver.waitFor([] {
                SuperSoaker* controller = test::runningController();
                return controller && controller->mode() == InstallerMode::Idle;
            }));
            test::clickOn(driver, [] { return test::topBar().modeButton(InstallerMode::Configure); });
            ASSERT_TRUE(driver.waitFor([] { return bool(settingsScreen()); }));
            ASSERT_TRUE(test::waitForText(driver, L"Settings"));
            driver.onMainThread([] {
                EXPECT_EQ(test::runningController()->mode(), InstallerMode::Configure);
                const auto& apply = settingsScreen()->primaryButton();
                EXPECT_EQ(apply->text(), L"Apply");
                EXPECT_FALSE(apply->isEnabled());
                EXPECT_TRUE(test::findText(settingsScreen(), L"Cancel"));
                const auto cog = test::topBar().modeButton(InstallerMode::Configure);
                EXPECT_FALSE(cog->isEnabled());
                // Highlighted: full colour on the hover colour although disabled.
                EXPECT_EQ(cog->styles().value<styles::DisabledColorMatrix>(), gfx::ColorMatrix());
                EXPECT_EQ(cog->backgroundColor, 0xff222222u);
                EXPECT_EQ(test::productList().visibility(), UIComponent::kCollapsed);
            });
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Settings", 0xff222222));
            driver.screenshot("settings");

            test::clickOn(driver, [] { return test::findText(settingsScreen(), L"Cancel"); });
            ASSERT_TRUE(driver.waitFor([] {
                return test::runningController()->mode() == InstallerMode::Idle && !settingsScreen();
            }));
            EXPECT_TRUE(driver.onMainThread(
                [] { return test::topBar().modeButton(InstallerMode::Configure)->isEnabled(); }));
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(test::readFileText(file), before) << "Cancel writes nothing";
}

}  // namespace
}  // namespace qm

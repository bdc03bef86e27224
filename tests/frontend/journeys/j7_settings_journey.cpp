// J7, the settings: the cog opens "Settings" with Cancel and a disabled "Apply", the cog highlighted
// and not pressable; Cancel returns to the product list and leaves the configuration file as it was.
// With products installed, VST in place of VST3 and Apply runs to "Done!": the VST3 folder is emptied,
// the VST one holds the bundles and the file the new rows.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "frontend/configuration_screen.h"
#include "frontend/format_configuration.h"
#include "tests/frontend/journeys/product_list_journey.h"
#include "tests/support/temp_folder.h"
#include "ui/core/style_tags.h"

namespace qm {
namespace {

boost::shared_ptr<ConfigurationScreen> settingsScreen() {
    return boost::dynamic_pointer_cast<ConfigurationScreen>(
        test::runningController()->screen(InstallerMode::Configure));
}

// Main thread: the settings row of a format.
std::size_t rowOf(PluginFormat format) {
    const auto& rows = settingsScreen()->rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]->location()->format == format)
            return i;
    }
    throw std::runtime_error("no settings row for the format");
}

// Driver thread: clicks the cog and waits for the settings.
void openSettings(test::JourneyDriver& driver) {
    test::clickOn(driver, [] { return test::topBar().modeButton(InstallerMode::Configure); });
    ASSERT_TRUE(driver.waitFor([] { return bool(settingsScreen()); }));
    ASSERT_TRUE(test::waitForText(driver, L"Settings"));
}

// Driver thread: Cancel of the untouched settings.
void cancelLeg(test::JourneyDriver& driver, const boost::filesystem::path& file) {
    const std::string before = test::readFileText(file);
    openSettings(driver);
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
    ASSERT_TRUE(driver.waitFor(
        [] { return test::runningController()->mode() == InstallerMode::Idle && !settingsScreen(); }));
    EXPECT_TRUE(
        driver.onMainThread([] { return test::topBar().modeButton(InstallerMode::Configure)->isEnabled(); }));
    EXPECT_EQ(test::readFileText(file), before) << "Cancel writes nothing";
}

// Driver thread: clicks a format's box on the settings and waits for its new state.
void toggleFormat(test::JourneyDriver& driver, PluginFormat format, bool on) {
    const std::size_t row = driver.onMainThread([format] { return rowOf(format); });
    EXPECT_NE(driver.onMainThread([row] { return settingsScreen()->rows()[row]->location()->enabled; }), on);
    test::clickOn(driver, [row] { return settingsScreen()->rows()[row]->checkbox(); });
    EXPECT_TRUE(
        driver.waitFor([row, on] { return settingsScreen()->rows()[row]->location()->enabled == on; }));
}

// Driver thread: VST switched on, VST3 off, applied. Returns the bundles of the old VST3 folder.
std::vector<boost::filesystem::path> applyLeg(test::JourneyDriver& driver) {
    // The quiet install used VST3 alone.
    const auto old = driver.onMainThread([] {
        std::vector<boost::filesystem::path> found;
        for (const wchar_t* id : {L"alpha", L"gamma"}) {
            for (const auto& [bundle, there] : test::bundlesOf(id)) {
                if (there)
                    found.push_back(bundle);
            }
        }
        return found;
    });

    openSettings(driver);
    // The disabled Apply as the window shows it; the frame of the new choice shows it enabled.
    const gfx::IRect apply =
        driver.onMainThread([] { return test::screenRectNow(*settingsScreen()->primaryButton()); }).value();
    const auto captureApply = [&] {
        return driver.input().capture(apply.left, apply.top, int(apply.width()), int(apply.height()));
    };
    const auto disabledApply = captureApply();
    toggleFormat(driver, PluginFormat::VST2, true);
    toggleFormat(driver, PluginFormat::VST3, false);
    EXPECT_TRUE(
        driver.waitFor([] { return settingsScreen()->primaryButton()->isEnabled() && test::uiSettled(); }));
    EXPECT_TRUE(test::waitUntil([&] { return captureApply() != disabledApply; }));
    driver.screenshot("vst-for-vst3");

    test::clickOn(driver, [] { return settingsScreen()->primaryButton(); });
    // "Done!" is only shown at the end of a run in mode 5.
    EXPECT_TRUE(driver.waitFor([] { return !settingsScreen() && test::barText() == L"Done!"; }));
    driver.onMainThread([] {
        EXPECT_EQ(test::runningController()->mode(), InstallerMode::Idle);
        EXPECT_EQ(test::productList().actionButton()->text(), L"Sweet!");
        const auto alpha = test::bundlesOf(L"alpha");
        EXPECT_EQ(alpha.size(), 2u) << "AU and VST";
        for (const auto& [bundle, there] : alpha)
            EXPECT_TRUE(there) << bundle;
        const auto gamma = test::bundlesOf(L"gamma");
        EXPECT_EQ(gamma.size(), 1u) << "it has no VST";
        for (const auto& [bundle, there] : gamma)
            EXPECT_TRUE(there) << bundle;
        EXPECT_TRUE(test::tileOf(L"alpha")->plugin()->isInstalled());
        EXPECT_TRUE(test::tileOf(L"core")->plugin()->isInstalled());
    });
    EXPECT_TRUE(test::waitUntilDrawn(driver, L"Sweet!", 0xff222222));
    driver.screenshot("applied");
    return old;
}

TEST(J7Settings, CancelKeepsTheFileAndApplyMovesTheBundlesIntoTheNewFolders) {
    test::Journey journey("j7-settings");
    journey.sandbox().writeConfiguration(test::kAuAndVst3);
    ASSERT_EQ(test::installQuietly("Alpha Synth,Gamma Free"), 0);
    const boost::filesystem::path file = journey.sandbox().dataFolder() / "quillMarsh.conf";
    ASSERT_EQ(test::readFileText(file).find("\"vst_enabled\": \"true\""), std::string::npos);
    std::vector<boost::filesystem::path> old;

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(test::waitForIdle(driver));
            cancelLeg(driver, file);
            old = applyLeg(driver);
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(old.size(), 2u) << "Alpha and Gamma in VST3";
    for (const auto& bundle : old)
        EXPECT_FALSE(boost::filesystem::exists(bundle)) << bundle << ": left in the old folder";
    const std::string written = test::readFileText(file);
    EXPECT_NE(written.find("\"vst_enabled\": \"true\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"vst3_enabled\": \"false\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"component_enabled\": \"true\""), std::string::npos) << written;
}

}  // namespace
}  // namespace qm

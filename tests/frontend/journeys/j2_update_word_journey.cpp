// J2, the word "--update": with Alpha Synth installed, a start with "--update" shows the list and then
// the update screen in its mode with the top bar's Update highlighted; Cancel returns to the list. A
// later instance started with "--update" hands the word over and the first opens the screen again.
#include <gtest/gtest.h>

#include "frontend/top_bar.h"
#include "frontend/update_screen.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/frontend/journeys/installer_journey.h"
#include "tests/frontend/journeys/later_instance.h"
#include "ui/widgets/text_button.h"

namespace qm {
namespace {

boost::shared_ptr<UpdateScreen> updateScreen() {
    SuperSoaker* controller = test::runningController();
    return controller ? boost::dynamic_pointer_cast<UpdateScreen>(controller->screen(InstallerMode::Update))
                      : nullptr;
}

// Main thread: the update screen shows in its mode and the top bar's Update has the highlight.
bool updateScreenShowsHighlighted() {
    SuperSoaker* controller = test::runningController();
    if (!controller || controller->mode() != InstallerMode::Update || !updateScreen())
        return false;
    for (const auto& child : controller->ui()->root()->children()) {
        if (const auto bar = boost::dynamic_pointer_cast<TopBar>(child)) {
            return bar->modeButton(InstallerMode::Update)->styles().value<TextButton::BackgroundColor>() ==
                   TopBar::kHighlightColor;
        }
    }
    return false;
}

bool listShows() {
    SuperSoaker* controller = test::runningController();
    return controller && controller->mode() == InstallerMode::Idle && !updateScreen();
}

// Driver thread: clicks the update screen's Cancel (the product list's action bar has one too).
void clickCancel(test::JourneyDriver& driver) {
    const auto at = driver.onMainThread([] {
        SuperSoaker* controller = test::runningController();
        const gfx::IRect window = *test::installerWindowRect();
        const float scale =
            float(controller->ui()->pixelSize().width) / controller->ui()->root()->size().width;
        const gfx::Point centre = test::findText(updateScreen(), L"Cancel")->windowRect().center();
        return std::make_pair(window.left + int(centre.x * scale), window.top + int(centre.y * scale));
    });
    driver.input().moveTo(at.first, at.second);
    driver.input().click(1);
}

TEST(J2UpdateWord, TheWordOpensTheUpdateScreenFromTheCommandLineAndFromALaterInstance) {
    test::Journey journey("j2-update-word");
    // Slow enough for the driver to follow the modes from the start.
    journey.server().scripted().enqueue(
        test::JourneyServer::cataloguePath("index.json"),
        test::ScriptedAnswer::ok(test::JourneyCatalogue::index()).delay(std::chrono::milliseconds(1500)));
    const boost::filesystem::path plugIns = journey.sandbox().root() / "Library/Audio/Plug-Ins";
    journey.sandbox().writeConfiguration(R"({"component_enabled": "true", "component_path": ")" +
                                         (plugIns / "Components").string() + R"(", "vst3_enabled": "true"})");
    test::writeBundle(plugIns / "Components/Alpha.component", "2.0.0");
    test::writeBundle(plugIns / "VST3/Quillmarsh/Alpha.vst3", "2.0.0");
    test::writeBundle(journey.sandbox().dataFolder() / "Anvilbase.core", "2.0.0");

    std::vector<InstallerMode> modes;
    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate", "--update"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(driver.waitFor([&] {
                SuperSoaker* controller = test::runningController();
                if (!controller || !controller->window() || !controller->window()->isOpen())
                    return false;
                modes.push_back(controller->mode());
                controller->modeChanged.connect(boost::shared_ptr<const void>(controller->window()),
                                                [&](InstallerMode mode) { modes.push_back(mode); });
                return true;
            }));
            ASSERT_TRUE(driver.waitFor(updateScreenShowsHighlighted));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Update to version", 0xff222222));
            driver.screenshot("update-screen");

            clickCancel(driver);
            ASSERT_TRUE(driver.waitFor(listShows));
            driver.screenshot("list");

            const test::LaterInstanceRun later = test::runLaterInstance({"--update"});
            EXPECT_EQ(later.exitCode, 0);
            ASSERT_TRUE(driver.waitFor(updateScreenShowsHighlighted));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Update to version", 0xff222222));
            driver.screenshot("handed-over");
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
    const std::vector<InstallerMode> expected{InstallerMode::Startup, InstallerMode::Idle,
                                              InstallerMode::Update, InstallerMode::Idle,
                                              InstallerMode::Update};
    EXPECT_EQ(modes, expected);
}

}  // namespace
}  // namespace qm

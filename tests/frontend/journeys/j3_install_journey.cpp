// J3, an install without an engine: Install preselects and counts the installable products, "none"
// empties the choice, one tile click chooses "Gamma Free"; the action runs with the spinner and the
// package's status while its package drips and every top-bar button is disabled, then ends in mode 0
// with "Done!" and "Sweet!". The engine's package was asked for before the product's, the bundles
// lie in the enabled folders with the engine in the data folder, and "Sweet!" collapses the bar.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/app/fixture_catalogue.h"
#include "tests/frontend/journeys/product_list_journey.h"
#include "tests/support/temp_folder.h"
#include "ui/widgets/fade_container.h"
#include "ui/widgets/h_list_container.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::ScriptedAnswer;

std::string packageBytes(const std::string& fileName) {
    test::TempFolder folder("qm-j3-");
    const auto file = folder.path() / "package.zip";
    test::FixtureCatalogue::pluginPackage(file, fileName, "2.0.0");
    std::ifstream in(file.string(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool topBarAllDisabled() {
    for (const auto& button : test::topBar().buttons()) {
        if (button->isEnabled())
            return false;
    }
    return true;
}

TEST(J3Install, ChoosesOneProductAndInstallsItAfterTheEngine) {
    test::Journey journey("j3-install");
    journey.sandbox().writeConfiguration(test::kAuAndVst3);
    const std::string gamma = test::JourneyServer::cataloguePath("Gamma-2.0.0.zip");
    const std::string bytes = packageBytes("Gamma");
    // About two seconds of download: long enough to see the run.
    journey.server().scripted().enqueue(gamma, ScriptedAnswer::ok(bytes).drip(bytes.size() / 20 + 1, 100ms));

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(test::waitForIdle(driver));
            test::clickOn(driver, [] { return test::topBar().modeButton(InstallerMode::SelectInstall); });
            ASSERT_TRUE(driver.waitFor(
                [] { return test::runningController()->mode() == InstallerMode::SelectInstall; }));
            driver.onMainThread([] {
                EXPECT_FALSE(test::topBar().modeButton(InstallerMode::SelectInstall)->isEnabled());
                const std::size_t count = test::productList().selectionCount();
                EXPECT_GT(count, 0u);
                EXPECT_EQ(test::barText(), std::to_wstring(count) + L" plugins selected for installation.");
                EXPECT_TRUE(test::productList().actionButton()->isEnabled());
            });
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Cancel", 0xff222222));
            ASSERT_TRUE(driver.waitFor(test::uiAtRest));
            driver.screenshot("preselected");

            // "none" ends the links label.
            const gfx::IRect links = test::pointAt(driver, [] { return test::productList().linksLabel(); });
            driver.input().moveTo(links.right - 4, (links.top + links.bottom) / 2);
            driver.input().click(1);
            ASSERT_TRUE(driver.waitFor([] { return test::barText() == L"Select plugins to install."; }));
            EXPECT_FALSE(driver.onMainThread([] { return test::productList().actionButton()->isEnabled(); }));

            test::clickOn(driver, [] { return test::tileOf(L"gamma"); });
            ASSERT_TRUE(
                driver.waitFor([] { return test::barText() == L"1 plugins selected for installation."; }));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"1 plugins selected for installation.", 0xff222222));
            EXPECT_TRUE(driver.waitFor([] { return test::tileOf(L"beta")->selectedMark()->opacity() == 0; }));
            driver.screenshot("one-chosen");

            test::clickOn(driver, [] { return test::productList().actionButton(); });
            ASSERT_TRUE(
                driver.waitFor([] { return test::runningController()->mode() == InstallerMode::Working; }));
            EXPECT_TRUE(driver.onMainThread(topBarAllDisabled));
            ASSERT_TRUE(driver.waitFor([] {
                return test::barText() == L"Installing Gamma Free..." &&
                       test::productList().buttonBar()->isBusy();
            }));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Installing Gamma Free...", 0xff222222));
            driver.screenshot("installing");

            ASSERT_TRUE(driver.waitFor([] { return test::barText() == L"Done!"; }));
            driver.onMainThread([] {
                EXPECT_EQ(test::runningController()->mode(), InstallerMode::Idle);
                EXPECT_EQ(test::productList().actionButton()->text(), L"Sweet!");
                EXPECT_TRUE(test::productList().actionButton()->isEnabled());
                EXPECT_FALSE(topBarAllDisabled());
                EXPECT_TRUE(test::topBar().modeButton(InstallerMode::SelectUninstall)->isEnabled());
                EXPECT_TRUE(test::tileOf(L"gamma")->plugin()->isInstalled());
                EXPECT_TRUE(test::tileOf(L"core")->plugin()->isInstalled());
                const auto gammaBundles = test::bundlesOf(L"gamma");
                EXPECT_EQ(gammaBundles.size(), 2u) << "AU and VST3 are the enabled folders it fits";
                for (const auto& [bundle, present] : gammaBundles)
                    EXPECT_TRUE(present) << bundle;
                const auto coreBundles = test::bundlesOf(L"core");
                ASSERT_EQ(coreBundles.size(), 1u);
                EXPECT_TRUE(coreBundles[0].second) << coreBundles[0].first;
            });
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Sweet!", 0xff222222));
            // The installed product in full colour without its badge.
            // The badge's own steps ended, not only its time: the last one drew it at 0.
            EXPECT_TRUE(driver.waitFor([] {
                const auto tile = test::tileOf(L"gamma");
                const auto& badge = tile->freeBadge();
                return !tile->contentRow()->hasLayerPaint() && !tile->tickPending() &&
                       !badge->tickPending() && badge->hasLayerPaint() && badge->layerPaint().alpha() == 0;
            }));
            // Nothing of it is left on the screen, also where the turned sticker reaches out of the tile.
            EXPECT_TRUE(test::screenShowsWholeDrawing(driver, [] {
                const auto& badge = test::tileOf(L"gamma")->freeBadge();
                gfx::Rect drawn = badge->windowRect();
                for (const auto& child : badge->children())
                    drawn.join(child->windowRect());
                return drawn.makeOutset(2, 2);
            }));
            driver.screenshot("done");

            const auto requests = journey.server().scripted().requests();
            const auto at = [&](const std::string& path) {
                for (std::size_t i = 0; i < requests.size(); ++i) {
                    if (requests[i].path == path)
                        return i;
                }
                return requests.size();
            };
            EXPECT_LT(at(test::JourneyServer::cataloguePath("Anvilbase-2.0.0.zip")), at(gamma));
            EXPECT_LT(at(gamma), requests.size());

            // The installed product's tip.
            test::pointAt(driver, [] { return test::tileOf(L"gamma"); });
            EXPECT_TRUE(driver.waitFor([] { return test::tipShows(L"gamma", L"Installed version: 2.0.0"); }));

            test::clickOn(driver, [] { return test::productList().actionButton(); });
            ASSERT_TRUE(driver.waitFor(
                [] { return test::productList().buttonBar()->visibility() == UIComponent::kCollapsed; }));
            test::clickOn(driver, [] { return test::topBar().modeButton(InstallerMode::SelectInstall); });
            ASSERT_TRUE(driver.waitFor(
                [] { return test::runningController()->mode() == InstallerMode::SelectInstall; }));
            EXPECT_EQ(driver.onMainThread([] { return test::productList().actionButton()->text(); }),
                      L"Install");
            // The chosen tiles fade in; the picture shows them chosen.
            ASSERT_TRUE(driver.waitFor(test::uiAtRest));
            driver.screenshot("install-again");
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace qm

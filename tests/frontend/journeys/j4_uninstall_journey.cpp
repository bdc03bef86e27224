// J4 and J5, uninstalls with two products installed beforehand without a window: Cancel of a
// preselected install and of a chosen uninstall leaves mode 0 with nothing chosen and nothing asked
// of the server; Uninstall preselects nothing and only installed tiles respond; removing one product keeps
// the engine, removing the other removes the engine too.
#include <gtest/gtest.h>

#include "tests/frontend/journeys/product_list_journey.h"

namespace qm {
namespace {

// Returns true at the first bundle path that bundlesOf flags as there, and false when none is or
// the list is empty. So EXPECT_FALSE(present(id)) shows that the product is gone in all its listed
// formats, while EXPECT_TRUE needs just one of them.
bool present(const std::wstring& id) {
    for (const auto& [bundle, there] : test::bundlesOf(id)) {
        if (there)
            return true;
    }
    return false;
}

// Driver thread: Uninstall, one tile, the action, "Done!" and "Sweet!".
void uninstallOne(test::JourneyDriver& driver, const std::wstring& id, const std::string& step) {
    test::clickOn(driver, [] { return test::topBar().modeButton(InstallerMode::SelectUninstall); });
    // The count and the bar text below are read once, without polling, so the mode has to have
    // switched before them. A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(
        driver.waitFor([] { return test::runningController()->mode() == InstallerMode::SelectUninstall; }));
    // Unlike install mode, nothing is preselected here. On the second call this also shows that
    // the first run's choice was not carried over.
    EXPECT_EQ(driver.onMainThread([] { return test::productList().selectionCount(); }), 0u);
    EXPECT_EQ(driver.onMainThread(test::barText), L"Select plugins to uninstall.");
    test::clickOn(driver, [id] { return test::tileOf(id); });
    ASSERT_TRUE(driver.waitFor([] { return test::barText() == L"1 plugins selected for uninstallation."; }));
    // barText gives the text the bar holds, which can be ahead of the window; the screenshot needs
    // the text to be drawn.
    ASSERT_TRUE(test::waitUntilDrawn(driver, L"1 plugins selected for uninstallation.", 0xff222222));
    driver.screenshot(step + "-chosen");
    test::clickOn(driver, [] { return test::productList().actionButton(); });
    ASSERT_TRUE(driver.waitFor([] { return test::barText() == L"Done!"; }));
    EXPECT_EQ(driver.onMainThread([] { return test::runningController()->mode(); }), InstallerMode::Idle);
    driver.screenshot(step + "-done");
    // The action button of the finished run now dismisses the bar. The wait for the collapse lets
    // the next call start from the plain product list.
    test::clickOn(driver, [] { return test::productList().actionButton(); });
    ASSERT_TRUE(driver.waitFor(
        [] { return test::productList().buttonBar()->visibility() == UIComponent::kCollapsed; }));
}

TEST(J4Uninstall, RemovesOneProductThenTheLastWithTheEngine) {
    test::Journey journey("j4-uninstall");
    journey.sandbox().writeConfiguration(test::kAuAndVst3);
    // The folders are configured before this install, so both products and the engine are on disk
    // before the window opens.
    ASSERT_EQ(test::installQuietly("Alpha Synth,Gamma Free"), 0);

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(test::waitForIdle(driver));
            driver.onMainThread([] {
                // Baseline for the later checks: without it, a bundle that was never installed
                // would pass as removed.
                EXPECT_TRUE(present(L"alpha"));
                EXPECT_TRUE(present(L"gamma"));
                EXPECT_TRUE(present(L"core"));
            });

            // Cancel of a preselected install asks the server for nothing.
            const std::size_t requestsBefore = journey.server().scripted().requestCount();
            test::clickOn(driver, [] { return test::topBar().modeButton(InstallerMode::SelectInstall); });
            // Waiting for a preselection above zero gives the Cancel below something to clear;
            // otherwise the zero count after it would prove nothing.
            ASSERT_TRUE(driver.waitFor([] { return test::productList().selectionCount() > 0; }));
            test::clickOn(driver, [] { return test::productList().cancelButton(); });
            ASSERT_TRUE(
                driver.waitFor([] { return test::runningController()->mode() == InstallerMode::Idle; }));
            EXPECT_EQ(driver.onMainThread([] { return test::productList().selectionCount(); }), 0u);
            EXPECT_EQ(journey.server().scripted().requestCount(), requestsBefore);

            // A product that is not installed does not respond in uninstall mode.
            test::clickOn(driver, [] { return test::topBar().modeButton(InstallerMode::SelectUninstall); });
            ASSERT_TRUE(driver.waitFor(
                [] { return test::runningController()->mode() == InstallerMode::SelectUninstall; }));
            // A click without effect gives nothing to wait for, so gamma is clicked right after.
            // Had beta responded as well, the bar would settle on 2 instead of 1.
            test::clickOn(driver, [] { return test::tileOf(L"beta"); });
            test::clickOn(driver, [] { return test::tileOf(L"gamma"); });
            ASSERT_TRUE(
                driver.waitFor([] { return test::barText() == L"1 plugins selected for uninstallation."; }));
            // The bar text gives just a number; this makes sure that the one chosen tile is not
            // beta.
            EXPECT_FALSE(driver.onMainThread([] { return test::tileOf(L"beta")->selected(); }));
            // Cancel leaves the choice behind.
            test::clickOn(driver, [] { return test::productList().cancelButton(); });
            ASSERT_TRUE(
                driver.waitFor([] { return test::runningController()->mode() == InstallerMode::Idle; }));
            EXPECT_EQ(driver.onMainThread([] { return test::productList().selectionCount(); }), 0u);
            EXPECT_EQ(driver.onMainThread([] { return test::productList().buttonBar()->visibility(); }),
                      UIComponent::kCollapsed);

            // Gamma goes first while alpha stays, which is the case where the engine must survive;
            // alpha then is the last product.
            uninstallOne(driver, L"gamma", "first");
            driver.onMainThread([] {
                EXPECT_FALSE(present(L"gamma"));
                EXPECT_TRUE(present(L"alpha"));
                EXPECT_TRUE(present(L"core")) << "another product still needs the engine";
            });
            uninstallOne(driver, L"alpha", "last");
            driver.onMainThread([] {
                EXPECT_FALSE(present(L"alpha"));
                EXPECT_FALSE(present(L"core")) << "the last product takes the engine with it";
                // With nothing left to uninstall, the mode can no longer be entered from the top
                // bar.
                EXPECT_FALSE(test::topBar().modeButton(InstallerMode::SelectUninstall)->isEnabled());
            });
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace qm

// J6, an install whose product package answers 404: exactly one "Something went wrong." dialog, whose
// details unfold, whose report goes to the clipboard and which "Ok" closes; the run ends in mode 0
// naming the product it could not install, without "Done!" and without the product's bundle, the top
// bar active again.
#include <gtest/gtest.h>

#include "tests/frontend/journeys/product_list_journey.h"
#include "ui/core/clipboard.h"
#include "ui/widgets/popup_host.h"

namespace qm {
namespace {

using test::ScriptedAnswer;

std::size_t dialogCount() {
    return test::dialogHosts().size();
}

TEST(J6Failure, AMissingPackageOpensOneDialogAndTheRunEndsWithoutDone) {
    test::Journey journey("j6-failure");
    journey.sandbox().writeConfiguration(test::kAuAndVst3);
    const std::string gamma = test::JourneyServer::cataloguePath("Gamma-2.0.0.zip");
    journey.server().scripted().setFallback(gamma, ScriptedAnswer::withStatus(404, "missing"));

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(test::waitForIdle(driver));
            test::clickOn(driver, [] { return test::topBar().modeButton(InstallerMode::SelectInstall); });
            ASSERT_TRUE(driver.waitFor([] { return test::productList().selectionCount() > 0; }));
            driver.onMainThread([] { test::productList().clearSelection(); });
            test::clickOn(driver, [] { return test::tileOf(L"gamma"); });
            ASSERT_TRUE(
                driver.waitFor([] { return test::barText() == L"1 plugins selected for installation."; }));
            test::clickOn(driver, [] { return test::productList().actionButton(); });

            ASSERT_TRUE(test::waitForText(driver, L"Something went wrong."));
            ASSERT_TRUE(
                driver.waitFor([] { return test::runningController()->mode() == InstallerMode::Idle; }));
            driver.onMainThread([] {
                EXPECT_EQ(dialogCount(), 1u);
                EXPECT_EQ(test::barText(), L"Could not install: Gamma Free.");
                EXPECT_FALSE(test::tileOf(L"gamma")->plugin()->isInstalled());
                for (const auto& [bundle, present] : test::bundlesOf(L"gamma"))
                    EXPECT_FALSE(present) << bundle;
                EXPECT_TRUE(test::topBar().modeButton(InstallerMode::SelectInstall)->isEnabled());
            });
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Something went wrong."));
            driver.screenshot("error");

            test::clickText(driver, L"Show details");
            ASSERT_TRUE(test::waitForText(driver, L"Hide details"));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Hide details"));
            // The dialog grows with the details and stays centred: its links move until it is done.
            ASSERT_TRUE(driver.waitFor(test::uiAtRest));
            test::clickText(driver, L"Copy error message to clipboard");
            ASSERT_TRUE(driver.waitFor([] { return !getClipboardText().empty(); }));
            driver.screenshot("details");
            // The bar under the dialog has an "Ok" of its own: the dialog's is meant.
            test::clickOn(driver, [] {
                const auto open = test::dialogHosts();
                return open.empty() ? nullptr : test::findText(open.back(), L"Ok");
            });
            ASSERT_TRUE(driver.waitFor([] { return dialogCount() == 0; }));
            EXPECT_EQ(driver.onMainThread([] { return test::runningController()->mode(); }),
                      InstallerMode::Idle);
            driver.screenshot("closed");
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace qm

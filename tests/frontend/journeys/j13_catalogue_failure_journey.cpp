// J13, the catalogue does not load: the index drips and breaks off, then the server answers 500. The veil
// says "Loading..." while it drips; then one fatal dialog names the catalogue and offers no "Ok"; its details
// unfold, its report goes to the clipboard, no account request is made, and closing the window ends
// the run with 0.
#include <gtest/gtest.h>

#include "sdk/src/common/util/program_version.h"
#include "sdk/src/common/util/utf.h"
#include "tests/frontend/journeys/installer_journey.h"
#include "ui/core/clipboard.h"
#include "ui/widgets/expand_container.h"
#include "ui/widgets/popup_host.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::ScriptedAnswer;

// Main thread: the dialog's host, when one is over the window.
boost::shared_ptr<PopupHost> dialogHost() {
    SuperSoaker* controller = test::runningController();
    if (!controller)
        return {};
    for (const auto& child : controller->ui()->root()->children()) {
        if (auto host = boost::dynamic_pointer_cast<PopupHost>(child))
            return host;
    }
    return {};
}

bool veilShows() {
    SuperSoaker* controller = test::runningController();
    return controller && controller->loadingVeil()->visibility() == UIComponent::kVisible &&
           controller->mode() == InstallerMode::Startup;
}

TEST(J13CatalogueFailure, TheIndexFailsBehindTheVeilAndOneFatalDialogExplains) {
    test::Journey journey("j13-catalogue-failure");
    const std::string index = test::JourneyServer::cataloguePath("index.json");
    // The body drips for about two seconds and breaks off; every later request gets 500.
    journey.server().scripted().enqueue(
        index, ScriptedAnswer::ok(std::string(8000, ' ')).drip(100, 50ms).closeAfter(4000));
    journey.server().scripted().setFallback(index, ScriptedAnswer::withStatus(500, "broken"));

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(
                driver.waitFor([] { return veilShows() && test::runningController()->window()->isOpen(); }));
            ASSERT_TRUE(test::waitForText(driver, L"Loading..."));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Loading..."));
            driver.screenshot("loading");
            // A busy machine may have let the first answer end already; the dialog must wait for the
            // retry, which the server sees only once that answer is over.
            EXPECT_TRUE(driver.onMainThread([&] {
                return !dialogHost() || journey.server().scripted().requestCount(index) > 1;
            })) << "a dialog while the index still drips";

            ASSERT_TRUE(test::waitForText(driver, L"Something went wrong."));
            // Faded in.
            ASSERT_TRUE(driver.waitFor([] { return dialogHost() && !dialogHost()->hasLayerPaint(); }));
            const std::wstring message = driver.onMainThread([] {
                const auto title = test::findText(dialogHost(), L"Something went wrong.");
                const auto list = title->parent();
                return boost::dynamic_pointer_cast<Label>(list->children()[1])->text();
            });
            EXPECT_NE(message.find(L"Could not load plugin information."), std::wstring::npos)
                << wideToUtf8(message);
            EXPECT_FALSE(driver.onMainThread([] { return bool(test::findText(dialogHost(), L"Ok")); }));
            driver.screenshot("error");

            test::clickText(driver, L"Show details");
            ASSERT_TRUE(test::waitForText(driver, L"Hide details"));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Hide details"));
            ASSERT_TRUE(driver.waitFor([] {
                const auto toggle = test::findText(dialogHost(), L"Hide details");
                for (const auto& sibling : toggle->parent()->children()) {
                    if (const auto area = boost::dynamic_pointer_cast<ExpandContainer>(sibling))
                        return area->fraction() == 1.f;
                }
                return false;
            }));
            driver.screenshot("details");

            test::clickText(driver, L"Copy error message to clipboard");
            const std::wstring version = utf8ToWide(std::string(kProgramVersionText));
            ASSERT_TRUE(driver.waitFor([] {
                return getClipboardText().find(L"Could not load plugin information.") != std::wstring::npos;
            }));
            const std::wstring report = driver.onMainThread([] { return getClipboardText(); });
            EXPECT_EQ(report.find(version), 0u) << wideToUtf8(report);

            EXPECT_TRUE(driver.onMainThread(veilShows)) << "the veil stays behind the dialog";
            EXPECT_GT(journey.server().scripted().requestCount(index), 1u)
                << "the broken index is asked again";
            EXPECT_EQ(journey.server().scripted().requestCount("/data/getSession"), 0u);
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace qm

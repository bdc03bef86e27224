// Closing the window while four products download slowly: the program ends at once with 0, and the
// log says in one line that the run was cut short and which products were not installed.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/plugin_repository.h"
#include "tests/frontend/journeys/nine_products.h"
#include "tests/frontend/journeys/product_list_journey.h"
#include "tests/support/log_capture.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::NineProducts;
using test::ScriptedAnswer;

TEST(CloseDuringRunJourney, TheLogNamesTheProductsTheClosingLeftNotInstalled) {
    test::Journey journey("close-during-run");
    journey.sandbox().writeConfiguration(test::kAuAndVst3);
    // Far slower than the journey: no package arrives whole before the window closes.
    NineProducts::serve(journey.server(), [](std::string bytes) {
        return ScriptedAnswer::ok(std::move(bytes)).drip(16, 500ms);
    });
    const test::LogCapture log;

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(test::waitForIdle(driver));
            test::clickOn(driver, [] { return test::topBar().modeButton(InstallerMode::SelectInstall); });
            ASSERT_TRUE(driver.waitFor([] { return test::productList().selectionCount() == 9; }));
            driver.onMainThread([] { test::productList().clearSelection(); });
            for (const char* id : {"g1", "g2", "g3", "g4"})
                test::clickOn(driver, [id] { return test::tileOf(utf8ToWide(id)); });
            ASSERT_TRUE(driver.waitFor([] { return test::productList().selectionCount() == 4; }));
            test::clickOn(driver, [] { return test::productList().actionButton(); });
            // The engine comes first and whole; then the products' packages drip.
            ASSERT_TRUE(driver.waitFor([] {
                const auto core = ContextScope::get<PluginRepository>()->find(L"core");
                return core && !core->hasPendingTasks() && test::barText().starts_with(L"Installing Good ");
            }));
            // The spinner turns while the run lasts: the window is never at rest.
            const std::wstring status = driver.onMainThread(test::barText);
            ASSERT_TRUE(test::waitUntilDrawn(driver, status));
            driver.screenshot("downloading");
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
    const std::vector<std::wstring> lines = log.warningTexts();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(),
                   L"The run was cut short when the window closed. Not installed: Good Chorus, Good Delay, "
                   L"Good Echo, Good Flanger."),
        1)
        << log.countContaining(L"cut short") << " lines say the run was cut short";
}

}  // namespace
}  // namespace qm

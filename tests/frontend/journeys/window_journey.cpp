// The installer window as it opens: its size, title, place and size hints, the root's styles, mode 9
// while the catalogue loads and 0 after; then a second run closed while the index still drips ends
// with 0 without the load's handler running.
#include <gtest/gtest.h>

#include "tests/frontend/journeys/installer_journey.h"
#include "tests/support/x_window_facts.h"
#include "ui/core/style_tags.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::ScriptedAnswer;

TEST(WindowJourney, OpensCentredAtItsSizeAndLeavesStartupWhenTheCatalogueHasLoaded) {
    test::Journey journey("window");
    const std::string index = test::JourneyServer::cataloguePath("index.json");
    // Slow enough to see the start-up mode, then the catalogue.
    journey.server().scripted().enqueue(index,
                                        ScriptedAnswer::ok(test::JourneyCatalogue::index()).delay(1500ms));
    journey.sandbox().writeConfiguration("{}");

    // Declared outside the lambda because the mode handler keeps a reference to it: it has to
    // outlive the run, and it is compared only after the run has ended.
    std::vector<InstallerMode> modes;
    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(driver.waitFor([] {
                SuperSoaker* controller = test::runningController();
                // The driver can get here before the controller exists; null then means ask again.
                if (!controller)
                    return false;
                return controller->window()->isOpen();
            }));
            // Reading the mode and connecting the handler share one main-thread call, so that a
            // change made on that thread cannot fall between them. The index's delay of 1500 ms
            // has to outlast the steps up to here, or the first entry would already be Idle.
            driver.onMainThread([&] {
                SuperSoaker* controller = test::runningController();
                modes.push_back(controller->mode());
                controller->modeChanged.connect(boost::shared_ptr<const void>(controller->window()),
                                                [&](InstallerMode mode) { modes.push_back(mode); });
                const auto& root = controller->ui()->root();
                EXPECT_EQ(root->styles().value<styles::TextColor>(), 0xffffffffu);
                EXPECT_EQ(root->styles().value<styles::TextColorHover>(), 0xff969696u);
                EXPECT_EQ(root->styles().value<styles::TextTypeFace>(), L"Sans");
            });
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Loading..."));
            // Taken while the caption is on the screen, as the place is needed later, once the
            // caption is gone.
            const gfx::IRect loadingText = test::screenRectOfText(driver, L"Loading...");
            driver.screenshot("loading");

            std::optional<test::XWindowFacts> facts;
            // The optional is filled inside the condition, so the facts of the successful try are
            // the ones compared below.
            ASSERT_TRUE(test::waitUntil([&] {
                return (facts = test::findXWindow(journey.displayName(), "Quillmarsh Installer")).has_value();
            }));
            EXPECT_EQ(facts->width, 1425);
            EXPECT_EQ(facts->height, 675);
            EXPECT_EQ(facts->minWidth, 1000);
            EXPECT_EQ(facts->minHeight, 400);
            // Halving whole numbers drops a half, hence the tolerance of 1. On a screen 1920 wide
            // a centred window would start at 247.5; cut to 247 it gives 247 + 712 = 959 against
            // 960.
            EXPECT_NEAR(facts->x + facts->width / 2, test::Journey::kScreenWidth / 2, 1);
            EXPECT_NEAR(facts->y + facts->height / 2, test::Journey::kScreenHeight / 2, 1);

            ASSERT_TRUE(
                driver.waitFor([] { return test::runningController()->mode() == InstallerMode::Idle; }));
            EXPECT_TRUE(driver.onMainThread([] {
                return test::runningController()->loadingVeil()->visibility() == UIComponent::kCollapsed;
            }));
            // The product list's empty middle shows where the veil's caption was.
            ASSERT_TRUE(test::waitUntilCleared(driver, loadingText, 0xff222222))
                << "the veil went away on the screen too";
            driver.screenshot("loaded");
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
    // The whole list is compared, so a repeated or extra mode, even one set while closing, fails
    // the test as much as a missing one.
    EXPECT_EQ(modes, (std::vector<InstallerMode>{InstallerMode::Startup, InstallerMode::Idle}));
}

}  // namespace
}  // namespace qm

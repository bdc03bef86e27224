// The product list with "Alpha Synth" installed beforehand without a window: the three groups with
// their products in natural order and no engine tile, the FREE badge only on the free product, the
// status tip of an installed and of another product with nothing selectable in mode 0, and the
// groups reflowing when the window narrows.
#include <gtest/gtest.h>

#include "tests/frontend/journeys/product_list_journey.h"
#include "ui/widgets/fade_container.h"
#include "ui/widgets/grid_container.h"

namespace qm {
namespace {

TEST(ProductListJourney, GroupsOrderBadgeTipsAndReflow) {
    test::Journey journey("product-list");
    journey.sandbox().writeConfiguration(test::kAuAndVst3);
    // The quiet run comes after the configuration is written, so that both runs start with the
    // same enabled folders. Its exit code is checked with ASSERT because alpha must be installed
    // for the rest to mean anything.
    ASSERT_EQ(test::installQuietly("Alpha Synth"), 0);

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            // A failed ASSERT in this lambda returns from the lambda only, so the exit code after
            // the run is still compared.
            ASSERT_TRUE(test::waitForIdle(driver));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Gamma Free", 0xff222222));
            driver.onMainThread([] {
                MainScreen& list = test::productList();
                EXPECT_EQ(test::idsIn(*list.premiumGrid()), std::vector<std::wstring>{L"alpha"});
                EXPECT_EQ(list.premiumGrid()->columns(), 1);
                // Digits count as numbers in this order: comparing the ids character by character
                // would put plug10 before plug2, as '1' is less than '2'.
                EXPECT_EQ(test::idsIn(*list.groundkitGrid()),
                          (std::vector<std::wstring>{L"beta", L"gamma", L"plug2", L"plug10"}));
                EXPECT_EQ(test::idsIn(*list.bankGrid()), std::vector<std::wstring>{L"strings"});
                // tileOf finds the tile among the list's tiles or throws, so this shows that the
                // engine has a tile which was given no place in a grid.
                EXPECT_FALSE(test::tileOf(L"core")->parent()) << "the engine has no tile on show";
                EXPECT_TRUE(test::tileOf(L"alpha")->plugin()->isInstalled());
                // A null badge counts as not showing, the same as a hidden one.
                const auto badgeShows = [](const wchar_t* id) {
                    const auto& badge = test::tileOf(id)->freeBadge();
                    return badge && badge->visibility() == UIComponent::kVisible;
                };
                EXPECT_TRUE(badgeShows(L"gamma"));
                EXPECT_FALSE(badgeShows(L"alpha"));
                EXPECT_FALSE(badgeShows(L"beta"));
                for (const auto& tile : list.tiles())
                    EXPECT_FALSE(tile->selectable()) << "nothing is selectable in mode 0";
            });
            // The badge fades in; the products not installed are drawn through the disabled matrix.
            EXPECT_TRUE(driver.waitFor([] {
                return test::tileOf(L"gamma")->freeBadge()->opacity() == 1 &&
                       test::tileOf(L"gamma")->contentRow()->hasLayerPaint() &&
                       !test::tileOf(L"alpha")->contentRow()->hasLayerPaint();
            }));
            const gfx::IRect badge =
                test::pointAt(driver, [] { return test::tileOf(L"gamma")->freeBadge(); });
            // pointAt has left the pointer on the badge; it moves to the screen's left edge so
            // that hovering does not affect the pixels read next.
            driver.input().moveTo(0, 300);
            // Opacity 1 only describes the component; this reads the screen itself. One pixel that
            // differs from the list's background is enough, and an area still blank is captured
            // again until the wait ends.
            EXPECT_TRUE(test::waitUntil([&] {
                for (const std::uint32_t pixel :
                     driver.input().capture(badge.left, badge.top, int(badge.width()), int(badge.height()))) {
                    if (pixel != 0xff222222)
                        return true;
                }
                return false;
            })) << "the FREE badge shows";
            driver.screenshot("groups");

            test::pointAt(driver, [] { return test::tileOf(L"alpha"); });
            EXPECT_TRUE(driver.waitFor([] { return test::tipShows(L"alpha", L"Installed version: 2.0.0"); }));
            driver.screenshot("installed-tip");
            test::pointAt(driver, [] { return test::tileOf(L"beta"); });
            EXPECT_TRUE(driver.waitFor([] { return test::tipShows(L"beta", L"Not installed."); }));
            EXPECT_FALSE(driver.onMainThread([] { return test::tileOf(L"beta")->selectable(); }));
            driver.screenshot("other-tip");

            // The count before narrowing is the yardstick, so the check needs no fixed number of
            // columns. The premium grid holds a single tile and must stay at one column.
            const int wide =
                driver.onMainThread([] { return test::productList().groundkitGrid()->columns(); });
            // Only the width shrinks: the window journey expects an opening size of 1425 by 675
            // and a least width of 1000.
            driver.onMainThread([] { test::runningController()->ui()->root()->setFixedSize(1000, 675); });
            EXPECT_TRUE(driver.waitFor([wide] {
                return test::productList().groundkitGrid()->columns() < wide &&
                       test::productList().premiumGrid()->columns() == 1;
            }));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Gamma Free", 0xff222222));
            driver.screenshot("narrow");
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace qm

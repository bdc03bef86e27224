// J10, the repair screen: a sandbox with an old product build, duplicates in two folders outside the
// configured ones, Alpha Synth installed without its AU bundle and an old data folder. The repair
// screen lists four sections; each fix is clicked as a person would and its section goes: the old
// data folder moves to the trash, the old product's bundle is deleted, "Clean" removes the duplicates
// of its own folder only, a folder path reaches the desktop's opener. Done leaves for the list, whose
// top bar warning opens the screen again, and "Repair" there reinstalls Alpha Synth's AU bundle; once
// that run is over the warning has gone, as a new start would find the installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <fstream>
#include <sstream>

#include "frontend/fix_screen.h"
#include "frontend/top_bar.h"
#include "sdk/src/common/util/old_data_folder.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/frontend/journeys/installer_journey.h"
#include "tests/frontend/journeys/product_list_journey.h"
#include "ui/widgets/text_button.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// Main thread: the repair screen while it is open.
boost::shared_ptr<FixScreen> fixScreen() {
    SuperSoaker* controller = test::runningController();
    return controller ? boost::dynamic_pointer_cast<FixScreen>(controller->screen(InstallerMode::Fix))
                      : nullptr;
}

bool fixScreenShows(const std::wstring& text) {
    const auto screen = fixScreen();
    return screen && test::findText(screen, text) != nullptr;
}

// Driver thread: clicks the fix button of the path row that shows the folder.
void clickRowButton(test::JourneyDriver& driver, const std::wstring& folder) {
    // Conditions run on the main thread.
    std::optional<gfx::IRect> found;
    driver.waitFor([&] {
        const auto path = test::screenRectOfTextNow(folder);
        const auto screen = fixScreen();
        if (!path || !screen)
            return false;
        const auto label = test::findText(screen, folder);
        const auto& cells = label->parent()->parent()->children();
        for (std::size_t i = 1; i < cells.size(); ++i) {
            if (cells[i] != label->parent())
                continue;
            // The button sits left of the path cell, on the same row.
            const int dx = int(label->windowRect().left - cells[i - 1]->windowRect().center().x);
            found = gfx::IRect::makeXYWH(path->left - dx, (path->top + path->bottom) / 2, 1, 1);
        }
        return found.has_value();
    });
    if (!found)
        throw std::runtime_error("no row shows " + wideToUtf8(folder));
    driver.input().moveTo(found->left, found->top);
    driver.input().click(1);
}

void writeOldProduct(const fs::path& bundle) {
    fs::create_directories(bundle / "Contents");
    std::ofstream((bundle / "Contents/Info.plist").string()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>ProductId</key><string>qm.vorn</string>
<key>CFBundleShortVersionString</key><string>2.0.12</string></dict></plist>
)";
}

TEST(J10Repair, EachFixRemovesItsSection) {
    test::Journey journey("j10-repair");
    const fs::path root = journey.sandbox().root();
    const fs::path plugIns = root / "Library/Audio/Plug-Ins";
    const fs::path components = plugIns / "Components";
    const fs::path vst3 = plugIns / "VST3/Quillmarsh";
    std::ostringstream configuration;
    configuration << R"({"component_enabled": "true", "component_path": ")" << components.string()
                  << R"(", "vst3_enabled": "true", "vst3_path": ")" << vst3.string() << R"("})";
    journey.sandbox().writeConfiguration(configuration.str());

    writeOldProduct(vst3 / "qWm Vorn.vst3");
    test::writeBundle(plugIns / "VST/Beta.vst", "2.0.0");
    test::writeBundle(plugIns / "Beta.component", "2.0.0");
    test::writeBundle(vst3 / "Alpha.vst3", "2.0.0");
    test::writeBundle(journey.sandbox().dataFolder() / "Anvilbase.core", "2.0.0");
    const fs::path oldData = journey.sandbox().home() / "Library/Application Support/quillMarsh";
    fs::create_directories(oldData);
    std::ofstream((oldData / "settings.txt").string()) << "old";

    // Main thread only; outlive the run.
    std::vector<InstallerMode> modes;
    const auto modeToken = boost::make_shared<int>(0);
    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            // The start-up's first scan finds the old product and opens the repair screen itself.
            ASSERT_TRUE(driver.waitFor([] {
                SuperSoaker* controller = test::runningController();
                return controller && controller->window()->isOpen() && fixScreen();
            }));
            EXPECT_FALSE(driver.onMainThread([] { return test::runningController()->isStartupDone(); }));
            ASSERT_TRUE(test::waitForText(driver, L"Potential issues found."));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Potential issues found."));
            for (const wchar_t* button : {L"Delete", L"Uninstall old qWm Vorn files", L"Repair", L"Clean"})
                EXPECT_TRUE(driver.onMainThread([&] { return fixScreenShows(button); }))
                    << wideToUtf8(button);
            driver.screenshot("four-sections");

            // The folder path opens the file manager.
            const std::wstring oldDataText = utf8ToWide(oldData.string() + "/");
            test::clickText(driver, oldDataText);
            ASSERT_TRUE(driver.waitFor([&] { return !journey.sandbox().xdgOpenCalls().empty(); }));
            EXPECT_EQ(journey.sandbox().xdgOpenCalls().front(),
                      std::vector<std::string>{oldData.string() + "/"});

            test::clickText(driver, L"Delete");
            ASSERT_TRUE(driver.waitFor([] { return !fixScreenShows(L"Delete"); }));
            EXPECT_FALSE(fs::exists(oldData));
            const fs::path trash = journey.sandbox().xdgDataHome() / "Trash";
            EXPECT_TRUE(fs::exists(trash / "files/quillMarsh/settings.txt"));
            std::ifstream info((trash / "info/quillMarsh.trashinfo").string());
            const std::string infoText((std::istreambuf_iterator<char>(info)),
                                       std::istreambuf_iterator<char>());
            EXPECT_NE(infoText.find("Path="), std::string::npos) << infoText;
            driver.screenshot("old-data-trashed");

            test::clickText(driver, L"Uninstall old qWm Vorn files");
            ASSERT_TRUE(driver.waitFor([] { return !fixScreenShows(L"Uninstall old qWm Vorn files"); }));
            EXPECT_FALSE(fs::exists(vst3 / "qWm Vorn.vst3"));
            driver.screenshot("old-product-removed");

            clickRowButton(driver, utf8ToWide((plugIns / "VST").string()));
            ASSERT_TRUE(driver.waitFor([&] { return !fs::exists(plugIns / "VST/Beta.vst"); }));
            ASSERT_TRUE(
                driver.waitFor([&] { return !fixScreenShows(utf8ToWide((plugIns / "VST").string())); }));
            EXPECT_TRUE(fs::exists(plugIns / "Beta.component"));
            EXPECT_TRUE(driver.onMainThread([&] { return fixScreenShows(utf8ToWide(plugIns.string())); }));
            driver.screenshot("vst-cleaned");

            clickRowButton(driver, utf8ToWide(plugIns.string()));
            ASSERT_TRUE(driver.waitFor([] { return !fixScreenShows(L"Clean"); }));
            EXPECT_FALSE(fs::exists(plugIns / "Beta.component"));
            driver.screenshot("duplicates-cleaned");

            // Done leaves for the list; while a product misses files the top bar's warning opens the
            // screen again.
            const auto warningButton = [] {
                SuperSoaker* controller = test::runningController();
                const auto topBar =
                    boost::dynamic_pointer_cast<TopBar>(controller->ui()->root()->children().front());
                return topBar ? topBar->warningButton() : boost::shared_ptr<TextButton>();
            };
            test::clickText(driver, L"Done");
            ASSERT_TRUE(driver.waitFor([&] {
                const auto button = warningButton();
                return !fixScreen() && test::runningController()->mode() == InstallerMode::Idle && button &&
                       button->isEnabled() && button->visibility() == UIComponent::kVisible;
            }));
            test::clickOn(driver, warningButton);
            ASSERT_TRUE(driver.waitFor([] { return fixScreenShows(L"Repair"); }));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Repair"));
            driver.screenshot("missing-files");

            // The run may end before the driver looks: the modes are recorded as they come.
            driver.onMainThread([&] {
                test::runningController()->modeChanged.connect(
                    modeToken, [&modes](InstallerMode mode) { modes.push_back(mode); });
            });
            test::clickText(driver, L"Repair");
            ASSERT_TRUE(driver.waitFor([] { return !fixScreen(); }));
            EXPECT_TRUE(driver.onMainThread([&] {
                return std::find(modes.begin(), modes.end(), InstallerMode::Working) != modes.end();
            }));
            ASSERT_TRUE(driver.waitFor(
                [&] { return fs::exists(components / "Alpha.component/Contents/Info.plist"); }));

            // Nothing is left to repair: the warning goes with the run, not with the next start.
            ASSERT_TRUE(driver.waitFor([&] {
                const auto button = warningButton();
                return test::runningController()->mode() == InstallerMode::Idle && button &&
                       button->visibility() == UIComponent::kCollapsed;
            }));
            ASSERT_TRUE(driver.waitFor(test::uiAtRest));
            driver.screenshot("repaired");
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace qm

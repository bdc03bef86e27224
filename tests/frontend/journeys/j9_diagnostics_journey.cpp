// J9, "Need help?": with Alpha Synth installed (AU and VST3 enabled, VST and AAX not) the screen names
// the support address and shows the report: the system, the quoted data folder, "Disabled" for VST
// and AAX, Alpha Synth's locations with versions and the log. The copy button puts exactly the report
// on the clipboard and Done returns to the list.
#include <gtest/gtest.h>

#include "frontend/diag_screen.h"
#include "platform/linux/os_version.h"
#include "sdk/src/common/util/support_email_address.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/frontend/journeys/installer_journey.h"
#include "ui/core/clipboard.h"

namespace qm {
namespace {

// Opens nothing: it returns the diagnostics screen that is up, or null without a controller or
// such a screen. The wait after "Done" relies on that null.
boost::shared_ptr<DiagScreen> openDiagScreen() {
    SuperSoaker* controller = test::runningController();
    return controller
               ? boost::dynamic_pointer_cast<DiagScreen>(controller->screen(InstallerMode::Diagnostics))
               : nullptr;
}

TEST(J9Diagnostics, TheReportShowsTheInstallationAndGoesToTheClipboardAsItIs) {
    test::Journey journey("j9-diagnostics");
    const boost::filesystem::path plugIns = journey.sandbox().root() / "Library/Audio/Plug-Ins";
    // AU gets an explicit folder and VST3 just its switch; VST and AAX are not mentioned, which is
    // what the report must show as 'Disabled'.
    journey.sandbox().writeConfiguration(R"({"component_enabled": "true", "component_path": ")" +
                                         (plugIns / "Components").string() + R"(", "vst3_enabled": "true"})");
    test::writeBundle(plugIns / "Components/Alpha.component", "2.0.0");
    test::writeBundle(plugIns / "VST3/Quillmarsh/Alpha.vst3", "2.0.0");
    test::writeBundle(journey.sandbox().dataFolder() / "Anvilbase.core", "2.0.0");

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(test::waitForIdle(driver));
            test::clickText(driver, L"?");
            ASSERT_TRUE(test::waitForText(driver, L"Need help?"));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Need help?", 0xff222222));
            EXPECT_EQ(driver.onMainThread([] { return test::runningController()->mode(); }),
                      InstallerMode::Diagnostics);
            // Taken from the same function the installer code offers, so the expected sentence
            // follows the address if it changes.
            const std::wstring address(supportEmailAddress());
            EXPECT_TRUE(
                test::waitForText(driver, L"Please contact " + address +
                                              L".\nTo help diagnose your problem, we've gathered some "
                                              L"information below that you can paste in your email."));
            // The log is read off the main thread: the report follows the screen.
            ASSERT_TRUE(driver.waitFor([] { return openDiagScreen()->hasReport(); }));
            ASSERT_TRUE(test::waitForText(driver, L"System Info:"));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"System Info:", 0xff222222));
            driver.screenshot("need-help");

            // One copy is taken on the main thread and used for all checks below, the clipboard
            // included.
            const std::wstring report =
                driver.onMainThread([] { return utf8ToWide(openDiagScreen()->report()); });
            // The narrow form is for the failure messages, which print the full report.
            const std::string shown = wideToUtf8(report);
            // The result 0 means that the report starts with this text; a match further down would
            // not count.
            EXPECT_EQ(report.rfind(L"System Info:\n  " + osVersionString() + L"\n\nConfiguration info:\n", 0),
                      0u)
                << shown;
            const std::wstring data = utf8ToWide(journey.sandbox().dataFolder().string());
            EXPECT_NE(report.find(L"  Quillmarsh - \"" + data), std::wstring::npos) << shown;
            EXPECT_NE(report.find(L"  VST - 'Disabled'\n"), std::wstring::npos) << shown;
            // The reverse of its neighbours: AU is enabled, so its 'Disabled' line must be absent.
            EXPECT_EQ(report.find(L"  AU - 'Disabled'"), std::wstring::npos) << shown;
            EXPECT_NE(report.find(L"  AAX - 'Disabled'\n"), std::wstring::npos) << shown;
            // The line break right after VST3 matters: it shows that no further format is listed
            // for the product. Each bracket holds the version of the bundle found for that format.
            EXPECT_NE(report.find(L"\n  Alpha Synth -  AU[2.0.0] VST3[2.0.0]\n"), std::wstring::npos)
                << shown;
            const std::size_t log = report.find(L"\n\nLog:\n");
            // An ASSERT because the position is used in the next check, where npos plus 8 would
            // wrap round to a small number.
            ASSERT_NE(log, std::wstring::npos) << shown;
            EXPECT_GT(report.size(), log + 8) << "the log of this run is shown";
            EXPECT_EQ(report.substr(report.size() - 2), L"\n\n");

            test::clickText(driver, L"Copy info to clipboard.");
            // Compared whole with the copy taken earlier, so a shortened or reformatted clipboard
            // text would never end the wait.
            ASSERT_TRUE(driver.waitFor([&] { return getClipboardText() == report; }));
            driver.screenshot("copied");

            test::clickText(driver, L"Done");
            // Both conditions are needed: the mode is back to Idle and the screen itself has been
            // released.
            ASSERT_TRUE(driver.waitFor([] {
                return test::runningController()->mode() == InstallerMode::Idle && !openDiagScreen();
            }));
            driver.screenshot("list");
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace qm

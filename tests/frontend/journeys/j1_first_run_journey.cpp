// J1, the first start: no configuration file, started with "--update" and "[abcd]". The veil, then
// the whole agreement, which scrolls and offers only "Accept"; a later instance handing over an
// install id meanwhile is not claimed but still brings the window up. Then "Hello!" with the four
// formats, AU and VST3 on; with both off "Done" is disabled and Return does nothing; VST on shows
// its line. Two presses on "Done" while the session request is slow: one getSession, then one claim
// of "abcd" with the new session, the file enables VST only, the session file holds the claimed
// session, and the product list shows in mode 0 without the update screen.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/configuration.h"
#include "frontend/configuration_screen.h"
#include "frontend/eula_screen.h"
#include "frontend/format_configuration.h"
#include "tests/frontend/journeys/installer_journey.h"
#include "tests/frontend/journeys/later_instance.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_stacking.h"
#include "ui/widgets/scroller.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::ScriptedAnswer;

constexpr const char* kTitle = "Quillmarsh Installer";
constexpr const char* kDriverTitle = "driver window";

template <typename T>
boost::shared_ptr<T> findFirst(const boost::shared_ptr<UIComponent>& root) {
    if (auto found = boost::dynamic_pointer_cast<T>(root))
        return found;
    for (const auto& child : root->children()) {
        if (auto found = findFirst<T>(child))
            return found;
    }
    return {};
}

void collectButtonTexts(const boost::shared_ptr<UIComponent>& root, std::vector<std::wstring>& texts) {
    if (const auto button = boost::dynamic_pointer_cast<TextButton>(root))
        texts.push_back(button->text());
    for (const auto& child : root->children())
        collectButtonTexts(child, texts);
}

InstallerMode modeNow() {
    SuperSoaker* controller = test::runningController();
    return controller ? controller->mode() : InstallerMode::Startup;
}

boost::shared_ptr<ConfigurationScreen> helloScreen() {
    return boost::dynamic_pointer_cast<ConfigurationScreen>(
        test::runningController()->screen(InstallerMode::Configure));
}

// Driver thread: once `ready` holds and the window has drawn everything it was asked to, the
// screenshot of the step.
void screenshotWhenDrawn(test::JourneyDriver& driver, const std::string& step,
                         const std::function<bool()>& ready) {
    ASSERT_TRUE(driver.waitFor([&] { return ready() && test::uiSettled(); })) << step;
    driver.screenshot(step);
}

// Driver thread: clicks a format's check box and waits until the row shows its new state where it
// now is, so that the next click finds the rows in place.
void toggleFormat(test::JourneyDriver& driver, std::size_t row, bool on) {
    test::clickText(driver,
                    driver.onMainThread([row] { return helloScreen()->rows()[row]->checkbox()->text(); }));
    ASSERT_TRUE(driver.waitFor([row, on] {
        const auto format = helloScreen()->rows()[row];
        return format->location()->enabled == on &&
               (format->details()->visibility() == UIComponent::kVisible) == on && test::uiSettled();
    }));
}

// Main thread: where the agreement's title is, in UI units.
float eulaTitleTop() {
    return test::findText(test::runningController()->ui()->root(), L"The boring (but important) bits")
        ->windowRect()
        .top;
}

std::string bundleEula() {
    std::ifstream file(
        (test::installerExecutable().parent_path().parent_path() / "Resources/EULA.txt").string(),
        std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(J1FirstRun, AgreementHelloAndOneContinuationToTheList) {
    test::Journey journey("j1-first-run");
    test::ScriptedHttpServer& server = journey.server().scripted();
    const std::string session =
        R"({"session":{"id":"claimed-session","users":[{"email":"jo@example.com","name":"Jo"}]},"response":[]})";
    server.enqueue("/data/claimInstall", ScriptedAnswer::ok(session));
    const std::string fresh = std::string(R"({"session":{"id":")") + test::JourneyServer::kSessionId +
                              R"(","users":[]},"response":[]})";
    server.enqueue("/data/getSession", ScriptedAnswer::ok(fresh).delay(1500ms));
    const std::wstring eula = utf8ToWide(bundleEula());
    ASSERT_GT(eula.size(), 1000u);

    const int exitCode = test::runInstallerJourney(
        journey, {"--skipUpdate", "--update", "[abcd]"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Loading..."));
            driver.screenshot("loading");

            // The agreement, whole, under its title, with only "Accept".
            ASSERT_TRUE(driver.waitFor([] { return modeNow() == InstallerMode::Eula; }));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"The boring (but important) bits", 0xff222222));
            EXPECT_TRUE(driver.onMainThread(
                [&] { return bool(test::findText(test::runningController()->ui()->root(), eula)); }));
            const std::vector<std::wstring> buttons = driver.onMainThread([] {
                std::vector<std::wstring> texts;
                collectButtonTexts(test::runningController()->screen(InstallerMode::Eula), texts);
                return texts;
            });
            EXPECT_EQ(buttons, std::vector<std::wstring>{L"Accept"});
            screenshotWhenDrawn(driver, "agreement", [] { return true; });

            const gfx::IRect window = *driver.onMainThread(test::installerWindowRect);
            driver.input().moveTo(window.left + int(window.width()) / 2,
                                  window.top + int(window.height()) / 3);
            const float titleTop = driver.onMainThread(eulaTitleTop);
            for (int turn = 0; turn < 3; ++turn)
                driver.input().click(5);
            ASSERT_TRUE(driver.waitFor([] {
                const auto scroller =
                    findFirst<Scroller>(test::runningController()->screen(InstallerMode::Eula));
                return scroller && scroller->targetOffset() < 0;
            })) << "the wheel scrolls the agreement";
            // Drawn once the page has reached where the wheel sent it.
            screenshotWhenDrawn(driver, "agreement-scrolled", [titleTop] {
                const auto scroller =
                    findFirst<Scroller>(test::runningController()->screen(InstallerMode::Eula));
                return std::abs(eulaTitleTop() - (titleTop + scroller->targetOffset())) < 1;
            });

            // A later instance while the agreement shows: its word is dropped, the window comes up.
            {
                test::XDriverWindow cover(journey.displayName(), kDriverTitle, window.left, window.top, 600,
                                          400);
                ASSERT_TRUE(test::waitUntil([&] {
                    return test::isAbove(test::mappedTopLevelTitles(journey.displayName()), kDriverTitle,
                                         kTitle);
                }));
                const test::LaterInstanceRun later = test::runLaterInstance({"[efgh]"});
                EXPECT_EQ(later.exitCode, 0);
                EXPECT_GE(later.took, 1s);
                ASSERT_TRUE(test::waitUntil([&] {
                    return test::isAbove(test::mappedTopLevelTitles(journey.displayName()), kTitle,
                                         kDriverTitle);
                })) << "the installer came on top";
            }
            EXPECT_EQ(server.requestCount("/data/claimInstall"), 0u);

            test::clickText(driver, L"Accept");
            ASSERT_TRUE(driver.waitFor([] { return modeNow() == InstallerMode::Configure; }));
            const auto rows = driver.onMainThread([] {
                std::vector<std::tuple<std::wstring, bool, bool>> found;
                for (const auto& row : helloScreen()->rows())
                    found.emplace_back(row->checkbox()->text(), row->location()->enabled,
                                       row->details()->visibility() == UIComponent::kVisible);
                return found;
            });
            using Row = std::tuple<std::wstring, bool, bool>;
            EXPECT_EQ(rows, (std::vector<Row>{{L"AU", true, true},
                                              {L"VST", false, false},
                                              {L"VST3", true, true},
                                              {L"AAX", false, false}}));
            EXPECT_TRUE(driver.onMainThread([] {
                const auto screen = helloScreen();
                return test::findText(screen, L"Select which plugin formats to install:") &&
                       !test::findText(screen, L"Cancel") && screen->primaryButton()->text() == L"Done" &&
                       screen->primaryButton()->isEnabled();
            }));
            const std::wstring auLine = driver.onMainThread([] {
                const auto row = helloScreen()->rows().front();
                return boost::dynamic_pointer_cast<Label>(row->details()->children().front())->text();
            });
            EXPECT_EQ(auLine.rfind(L"AU plugins are installed in ", 0), 0u) << wideToUtf8(auLine);
            screenshotWhenDrawn(driver, "hello",
                                [] { return test::screenRectOfTextNow(L"Hello!").has_value(); });

            toggleFormat(driver, 0, false);
            toggleFormat(driver, 2, false);
            EXPECT_FALSE(driver.onMainThread([] { return helloScreen()->primaryButton()->isEnabled(); }));
            driver.input().pressKey("Return");
            screenshotWhenDrawn(driver, "hello-nothing-on", [] { return true; });
            // Input is handled in order: once VST's line shows, Return has been handled.
            toggleFormat(driver, 1, true);
            EXPECT_EQ(modeNow(), InstallerMode::Configure);
            EXPECT_FALSE(boost::filesystem::exists(journey.sandbox().dataFolder() / "quillMarsh.conf"))
                << "Return applied nothing";
            screenshotWhenDrawn(driver, "hello-vst", [] { return true; });

            // Two presses while the session request is answered slowly.
            test::clickText(driver, L"Done");
            test::clickText(driver, L"Done");
            ASSERT_TRUE(driver.waitFor([] { return modeNow() == InstallerMode::Idle; }));
            EXPECT_TRUE(driver.onMainThread([] {
                SuperSoaker* controller = test::runningController();
                return controller->isStartupDone() && !controller->screen(InstallerMode::Update) &&
                       controller->messagePoller().messageQueue().empty();
            }));
            ASSERT_TRUE(driver.waitFor([] {
                return test::runningController()->loadingVeil()->visibility() == UIComponent::kCollapsed;
            }));
            screenshotWhenDrawn(driver, "list", [] { return true; });
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);

    std::vector<std::string> account;
    for (const auto& request : server.requests()) {
        if (request.path.rfind("/data/", 0) == 0)
            account.push_back(request.target);
    }
    EXPECT_EQ(account,
              (std::vector<std::string>{"/data/getSession?session_id=",
                                        "/data/claimInstall?session_id=journey-session&install_id=abcd"}));
    const Configuration written = Configuration::load(journey.sandbox().dataFolder() / "quillMarsh.conf");
    EXPECT_TRUE(written.loaded);
    for (const InstallLocation& location : written.locations) {
        if (location.configurable) {
            EXPECT_EQ(location.enabled, location.format == PluginFormat::VST2)
                << wideToUtf8(location.displayName);
        }
    }
    const boost::filesystem::path sessionFile = journey.sandbox().dataFolder() / "session";
    EXPECT_NE(test::readFileText(sessionFile).find("claimed-session"), std::string::npos);
    EXPECT_EQ(test::fileMode(sessionFile), 0600u);
}

}  // namespace
}  // namespace qm

// J11, the hand-over. An ordinary start (configuration and session files present, an affiliate code
// given) asks for the saved session with the code and idles at the product list, under a window of
// the driver's own. The real installer executable started again with "[wxyz]" hands its words over: the first
// claims the install id for its session and comes on top; the second maps no window and ends with 0
// after its second of waiting.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/session.h"
#include "tests/frontend/journeys/installer_journey.h"
#include "tests/frontend/journeys/later_instance.h"
#include "tests/support/x_stacking.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::ScriptedAnswer;

constexpr const char* kTitle = "Quillmarsh Installer";
constexpr const char* kDriverTitle = "driver window";

TEST(J11HandOver, ALaterInstanceHandsItsInstallIdToTheFirstWhichComesOnTop) {
    test::Journey journey("j11-hand-over");
    journey.sandbox().writeConfiguration("{}");
    Session saved;
    saved.id = L"saved-session";
    ASSERT_TRUE(saved.save(journey.sandbox().dataFolder() / "session"));
    test::ScriptedHttpServer& server = journey.server().scripted();
    const std::string claimed =
        R"({"session":{"id":"claimed-session","users":[{"email":"jo@example.com","name":"Jo"}]},"response":[]})";
    server.enqueue("/data/claimInstall", ScriptedAnswer::ok(claimed));

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate", "(partner)"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(driver.waitFor([] {
                SuperSoaker* controller = test::runningController();
                return controller && controller->mode() == InstallerMode::Idle && controller->isStartupDone();
            }));
            const gfx::IRect window = *driver.onMainThread(test::installerWindowRect);
            test::XDriverWindow cover(journey.displayName(), kDriverTitle, window.left + 100,
                                      window.top + 100, 500, 300);
            ASSERT_TRUE(test::waitUntil([&] {
                return test::isAbove(test::mappedTopLevelTitles(journey.displayName()), kDriverTitle, kTitle);
            }));
            driver.screenshot("covered");
            std::vector<std::string> before = test::mappedTopLevelTitles(journey.displayName());

            const test::LaterInstanceRun later = test::runLaterInstance({"[wxyz]"});
            EXPECT_EQ(later.exitCode, 0);
            EXPECT_GE(later.took, 1s) << "it waits its second for the pipe";
            std::vector<std::string> after = test::mappedTopLevelTitles(journey.displayName());
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            EXPECT_EQ(after, before) << "the later instance mapped no window";

            ASSERT_TRUE(driver.waitFor([] {
                SuperSoaker* controller = test::runningController();
                return ContextScope::get<Session>()->id == L"claimed-session" &&
                       controller->mode() == InstallerMode::Idle;
            }));
            ASSERT_TRUE(test::waitUntil([&] {
                return test::isAbove(test::mappedTopLevelTitles(journey.displayName()), kTitle, kDriverTitle);
            })) << "the installer came on top";
            driver.screenshot("on-top");
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
    std::vector<std::string> claims;
    for (const auto& request : server.requests("/data/claimInstall"))
        claims.push_back(request.target);
    EXPECT_EQ(claims,
              std::vector<std::string>{"/data/claimInstall?session_id=journey-session&install_id=wxyz"});
    std::vector<std::string> sessions;
    for (const auto& request : server.requests("/data/getSession"))
        sessions.push_back(request.target);
    EXPECT_EQ(sessions,
              std::vector<std::string>{"/data/getSession?session_id=saved-session&affiliate=partner"});
}

}  // namespace
}  // namespace qm

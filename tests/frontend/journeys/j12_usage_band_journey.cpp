// J12, the running-programs band: a helper holds the engine's executable open. Mode 0 shows no band;
// Install and Uninstall name the helper within a few scans, and the band closes once the helper ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "engine/engine_users.h"
#include "frontend/usage_test_container.h"
#include "tests/frontend/journeys/product_list_journey.h"
#include "tests/support/run_as_user.h"
#include "ui/widgets/warning_container.h"

namespace qm {
namespace {

// The helper program holding a file open; ended and reaped when it goes.
class EngineHolder {
  public:
    explicit EngineHolder(const boost::filesystem::path& file) {
        const std::string program = test::helperBinaryPath("engine_holder");
        std::string path = file.string();
        char* const argv[] = {const_cast<char*>(program.c_str()), path.data(), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
    }
    ~EngineHolder() { stop(); }
    EngineHolder(const EngineHolder&) = delete;
    EngineHolder& operator=(const EngineHolder&) = delete;

    bool started() const { return pid_ > 0; }
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// Main thread: the band is fully open, names the helper, and the window has drawn it.
bool bandNamesHolder() {
    const auto& warning = test::productList().usageTest()->warning();
    return warning && warning->isExpanded() && warning->fraction() >= 1.0f &&
           warning->label()->text().find(L"engine_holder") != std::wstring::npos && test::uiSettled();
}

// Main thread: the band is fully closed and the window has drawn it so.
bool bandClosed() {
    const auto& warning = test::productList().usageTest()->warning();
    return warning && !warning->isExpanded() && warning->fraction() <= 0.0f && test::uiSettled();
}

// A few of the scans that look for the programs every two seconds.
constexpr std::chrono::seconds kFewScans{20};

// Driver thread: a top-bar mode whose band names the helper.
void bandInMode(test::JourneyDriver& driver, InstallerMode mode, const std::string& step) {
    test::clickOn(driver, [mode] { return test::topBar().modeButton(mode); });
    ASSERT_TRUE(driver.waitFor([mode] { return test::runningController()->mode() == mode; }));
    ASSERT_TRUE(driver.waitFor(bandNamesHolder, kFewScans)) << step;
    const std::wstring text =
        driver.onMainThread([] { return test::productList().usageTest()->warning()->label()->text(); });
    ASSERT_TRUE(test::waitUntilDrawn(driver, text, 0xff222222)) << step;
    driver.screenshot(step);
}

TEST(J12UsageBand, NamesAProgramHoldingTheEngineInTheChoosingModes) {
    test::Journey journey("j12-usage-band");
    journey.sandbox().writeConfiguration(test::kAuAndVst3);
    ASSERT_EQ(test::installQuietly("Gamma Free"), 0);

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(test::waitForIdle(driver));
            const boost::filesystem::path engine = driver.onMainThread([] { return engineExecutablePath(); });
            ASSERT_TRUE(boost::filesystem::exists(engine)) << engine;
            EngineHolder holder(engine);
            ASSERT_TRUE(holder.started());

            // Mode 0: the scans find the helper, the band stays closed.
            ASSERT_TRUE(driver.waitFor(
                [] {
                    const auto& programs = test::productList().usageTest()->programs();
                    return std::find(programs.begin(), programs.end(), L"engine_holder") != programs.end();
                },
                kFewScans));
            EXPECT_TRUE(driver.waitFor(bandClosed));
            driver.screenshot("idle-no-band");

            bandInMode(driver, InstallerMode::SelectInstall, "install-band");
            test::clickOn(driver, [] { return test::productList().cancelButton(); });
            ASSERT_TRUE(
                driver.waitFor([] { return test::runningController()->mode() == InstallerMode::Idle; }));
            EXPECT_TRUE(driver.waitFor(bandClosed));

            bandInMode(driver, InstallerMode::SelectUninstall, "uninstall-band");
            holder.stop();
            EXPECT_TRUE(driver.waitFor(bandClosed, kFewScans));
            driver.screenshot("helper-gone");
            test::clickOn(driver, [] { return test::productList().cancelButton(); });
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace qm

// The controller's start-up without a display: the first run through the agreement and the first
// configuration, the account session and the install id, a catalogue served from the cache, the
// session that lists too many users, and the first installation scan.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <functional>
#include <optional>

#include "engine/configuration.h"
#include "frontend/configuration_screen.h"
#include "frontend/error_dialog.h"
#include "frontend/eula_screen.h"
#include "frontend/fix_screen_scan.h"
#include "frontend/format_configuration.h"
#include "frontend/super_soaker.h"
#include "sdk/src/common/util/clock.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/frontend/controller_fixture.h"
#include "tests/frontend/recording_task_executor.h"
#include "tests/frontend/ui_clicks.h"
#include "tests/frontend/ui_find.h"
#include "tests/support/ci_skip.h"
#include "tests/support/fake_millis_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/probe_task.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_fonts.h"
#include "ui/core/mouse_event.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/label.h"
#include "ui/widgets/popup_host.h"
#include "ui/widgets/text_button.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using namespace std::chrono_literals;
using test::ScriptedAnswer;

std::string sessionAnswer(const std::string& id) {
    return R"({"session":{"id":")" + id +
           R"(","users":[{"email":"jo@example.com","name":"Jo"}]},"response":[]})";
}

// A mouse click on a row's check box.
void toggle(FormatConfiguration& row) {
    MouseEvent click(MouseEvent::kButtonUp, MouseEvent::kMouse, MouseEvent::kLeft, {}, &emptyPayload, {});
    row.toggle(*row.checkbox(), click);
}

// Some label or button below root shows text containing needle.
bool showsTextContaining(const boost::shared_ptr<UIComponent>& root, const std::wstring& needle) {
    if (const auto label = boost::dynamic_pointer_cast<Label>(root);
        label && label->text().find(needle) != std::wstring::npos)
        return true;
    for (const auto& child : root->children())
        if (showsTextContaining(child, needle))
            return true;
    return false;
}

class StartupTest : public test::ControllerFixture {
  protected:
    std::vector<std::string> targets(const std::string& path) const {
        std::vector<std::string> found;
        for (const auto& request : server_.requests(path))
            found.push_back(request.target);
        return found;
    }
    // The registered session as the file holds it.
    void saveSession(const std::wstring& id, std::size_t users) {
        Session stored;
        stored.id = id;
        for (std::size_t i = 0; i < users; ++i)
            stored.users.push_back(
                {L"User " + std::to_wstring(i), L"u" + std::to_wstring(i) + L"@example.com"});
        ASSERT_TRUE(stored.save(dataFile("session")));
    }
    bool waitForIdle() {
        return runEventLoopUntil([this] { return controller_->mode() == InstallerMode::Idle; },
                                 std::chrono::seconds(30));
    }
    // The dialog in the open pop-up host over the window, if any.
    boost::shared_ptr<ErrorDialog> shownErrorDialog() const {
        for (const auto& child : controller_->ui()->root()->children()) {
            if (const auto host = boost::dynamic_pointer_cast<PopupHost>(child); host && !host->isClosed())
                return boost::dynamic_pointer_cast<ErrorDialog>(host->content());
        }
        return {};
    }
    // Clicks the shown dialog's "Ok" and lets its host fade out; false when it has none (a fatal
    // error's dialog) or it stays.
    bool dismissErrorDialog() {
        // Held only by this scope's end, or the dialog would outlive its host.
        boost::shared_ptr<UIComponent> ok;
        if (const auto dialog = shownErrorDialog())
            ok = test::findText(dialog, L"Ok");
        if (!ok)
            return false;
        // From the real time on, which the host's fade-in started from.
        test::FakeMillisClock clock(currentTimeMillis());
        const auto step = [&](std::int64_t ms) {
            clock.advance(ms);
            controller_->ui()->frame(float(ms) * 0.001f);
            controller_->ui()->processPendingUpdates();
        };
        step(0);
        test::clickCentre(*controller_->ui(), *ok);
        ok.reset();
        if (shownErrorDialog())
            return false;
        for (int frame = 0; frame < 100 && controller_->hasErrorDialog(); ++frame)
            step(16);
        return !controller_->hasErrorDialog();
    }
};

TEST_F(StartupTest, AFirstRunShowsTheAgreementThenHelloAndGoesOnOnceHoweverOftenDoneIsPressed) {
    removeConfigurationFile();
    // Slow enough for a second press while the first request runs.
    server_.enqueue("/data/getSession", ScriptedAnswer::ok(sessionAnswer("S-1")).delay(400ms));
    server_.setFallback("/data/claimInstall", ScriptedAnswer::ok(sessionAnswer("S-claimed")));
    startupInfo_.arguments = {L"--update", L"[abcd]"};
    test::LogCapture log;
    makeController();

    ASSERT_EQ(controller_->mode(), InstallerMode::Eula);
    const auto eula = boost::dynamic_pointer_cast<EulaScreen>(controller_->screen(InstallerMode::Eula));
    ASSERT_TRUE(eula);
    EXPECT_EQ(eula->parent(), controller_->contentArea());
    eula->accept();

    ASSERT_EQ(controller_->mode(), InstallerMode::Configure);
    EXPECT_FALSE(eula->parent());
    const auto hello =
        boost::dynamic_pointer_cast<ConfigurationScreen>(controller_->screen(InstallerMode::Configure));
    ASSERT_TRUE(hello);
    EXPECT_TRUE(test::findText(hello, L"Hello!"));
    EXPECT_FALSE(test::findText(hello, L"Cancel"));
    EXPECT_TRUE(hello->primaryButton()->isEnabled());
    ASSERT_EQ(hello->rows().size(), 4u);
    // AU and VST3 off: nothing to install, nothing to press; then VST on.
    toggle(*hello->rows()[0]);
    toggle(*hello->rows()[2]);
    EXPECT_FALSE(hello->primaryButton()->isEnabled());
    toggle(*hello->rows()[1]);
    ASSERT_TRUE(hello->primaryButton()->isEnabled());
    EXPECT_EQ(server_.requestCount(), 0u) << "nothing is asked before Done";

    hello->apply();
    hello->apply();
    EXPECT_EQ(controller_->mode(), InstallerMode::Configure) << "the screen stays while the session loads";
    ASSERT_TRUE(waitForIdle());
    runPendingEvents();

    EXPECT_EQ(targets("/data/getSession"), std::vector<std::string>{"/data/getSession?session_id="});
    EXPECT_EQ(targets("/data/claimInstall"),
              std::vector<std::string>{"/data/claimInstall?session_id=S-1&install_id=abcd"});
    EXPECT_EQ(session_.id, L"S-claimed");
    EXPECT_NE(test::readFileText(dataFile("session")).find("S-claimed"), std::string::npos);
    EXPECT_EQ(test::fileMode(dataFile("session")), 0600u);

    const Configuration written = Configuration::load(dataFile("quillMarsh.conf"));
    EXPECT_TRUE(written.loaded);
    for (const InstallLocation& location : written.locations) {
        if (location.configurable) {
            EXPECT_EQ(location.enabled, location.format == PluginFormat::VST2)
                << wideToUtf8(location.displayName);
        }
    }
    EXPECT_TRUE(controller_->isStartupDone());
    EXPECT_FALSE(controller_->screen(InstallerMode::Configure));
    // The first-run screens showed: the arguments are not worked off, "--update" included.
    EXPECT_TRUE(controller_->messagePoller().messageQueue().empty());
    EXPECT_EQ(log.countContaining(L"update screen"), 0);
}

TEST_F(StartupTest, AnOrdinaryStartAsksForTheSavedSessionWithTheAffiliateCodeThenShowsTheList) {
    saveSession(L"saved-id", 1);
    affiliate_.code = L"partner";
    server_.enqueue("/data/getSession", ScriptedAnswer::ok(sessionAnswer("S-fresh")));
    makeController();

    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_FALSE(controller_->screen(InstallerMode::Eula));
    EXPECT_EQ(targets("/data/getSession"),
              std::vector<std::string>{"/data/getSession?session_id=saved-id&affiliate=partner"});
    EXPECT_EQ(server_.requestCount("/data/claimInstall"), 0u);
    EXPECT_EQ(session_.id, L"S-fresh");
    EXPECT_NE(test::readFileText(dataFile("session")).find("S-fresh"), std::string::npos);
}

TEST_F(StartupTest, AnInstallIdOnTheCommandLineIsClaimedAtStartAndTheArgumentsAreNotWorkedOff) {
    saveSession(L"saved-id", 1);
    server_.setFallback("/data/claimInstall", ScriptedAnswer::ok(sessionAnswer("S-claimed")));
    startupInfo_.arguments = {L"[x]", L"[wxyz]", L"--update", L"[later]"};
    test::LogCapture log;
    makeController();

    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_EQ(targets("/data/claimInstall"),
              std::vector<std::string>{"/data/claimInstall?session_id=saved-id&install_id=wxyz"});
    EXPECT_EQ(session_.id, L"S-claimed");
    runPendingEvents();
    EXPECT_EQ(server_.requestCount("/data/claimInstall"), 1u);
    EXPECT_EQ(log.countContaining(L"update screen"), 0);
}

TEST_F(StartupTest, AFailedSessionRequestAndAFailedClaimShowNothingAndTheListComes) {
    saveSession(L"saved-id", 1);
    server_.setFallback("/data/getSession", ScriptedAnswer::withStatus(500, "down"));
    server_.setFallback("/data/claimInstall", ScriptedAnswer::withStatus(500, "down"));
    startupInfo_.arguments = {L"[abcd]"};
    makeController();
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_GE(server_.requestCount("/data/claimInstall"), 1u);
    EXPECT_EQ(session_.id, L"saved-id");
    EXPECT_FALSE(controller_->hasErrorDialog());
}

// The catalogue comes from the cache when its download failed and an older copy was there, and in
// every offline run, where the loader never asks the server. One start per test: a catalogue loads
// once per repository.
class CachedCatalogueTest : public StartupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CachedCatalogueTest, AsksNothingAtStartAndTheQueueClaimsInTheIdleList) {
    const bool offline = GetParam();
    loader_.answerWith(test::FakeFileFuture::ended(
        {TaskState::Done, offline ? TaskState::Done : TaskState::Failed, test::kProductCatalogue, {}, {}}));
    loader_.setReadsOnlyTheCache(offline);
    saveSession(L"saved-id", 1);
    server_.setFallback("/data/claimInstall", ScriptedAnswer::ok(sessionAnswer("S-claimed")));
    startupInfo_.arguments = {L"[abcd]", L"--update"};
    makeController();

    ASSERT_TRUE(runEventLoopUntil([&] { return session_.id == L"S-claimed"; }));
    runPendingEvents();
    EXPECT_EQ(server_.requestCount("/data/getSession"), 0u);
    EXPECT_EQ(targets("/data/claimInstall"),
              std::vector<std::string>{"/data/claimInstall?session_id=saved-id&install_id=abcd"});
    // Worked off in the idle list; the claim that ends while the update screen is open leaves it.
    EXPECT_EQ(controller_->mode(), InstallerMode::Update);
    EXPECT_TRUE(controller_->screen(InstallerMode::Update));
    EXPECT_GE(window_->broughtToFront, 2);
}

INSTANTIATE_TEST_SUITE_P(StaleOrOffline, CachedCatalogueTest, ::testing::Bool());

TEST_F(StartupTest, AClaimThatEndsWhileTasksRunIsSavedButTheRunningInstallStaysOnScreen) {
    loader_.answerWith(
        test::FakeFileFuture::ended({TaskState::Done, TaskState::Failed, test::kProductCatalogue, {}, {}}));
    server_.enqueue("/data/claimInstall", ScriptedAnswer::ok(sessionAnswer("S-claimed")).delay(300ms));
    startupInfo_.arguments = {L"[abcd]"};
    makeController();
    ASSERT_EQ(controller_->mode(), InstallerMode::Idle);
    // Tasks start before the claim answers, and are still pending when it does.
    test::RecordingTaskExecutor running;
    ContextScope tasks(static_cast<TaskExecutor*>(&running));
    running.submit(boost::make_shared<test::ProbeTask>());
    controller_->setMode(InstallerMode::Working);
    ASSERT_TRUE(runEventLoopUntil([&] { return session_.id == L"S-claimed"; }));
    runPendingEvents();
    EXPECT_EQ(controller_->mode(), InstallerMode::Working);
    EXPECT_NE(test::readFileText(dataFile("session")).find("S-claimed"), std::string::npos);
}

// The texts of every Label below root, in tree order.
void collectLabelTexts(const UIComponent::Ptr& root, std::vector<std::wstring>& texts) {
    if (const auto label = boost::dynamic_pointer_cast<Label>(root))
        texts.push_back(label->text());
    for (const auto& child : root->children())
        collectLabelTexts(child, texts);
}

// The label whose text starts with head, or nothing.
std::optional<std::wstring> labelStartingWith(const UIComponent::Ptr& root, const std::wstring& head) {
    std::vector<std::wstring> texts;
    collectLabelTexts(root, texts);
    const auto found = std::find_if(texts.begin(), texts.end(),
                                    [&](const std::wstring& text) { return text.rfind(head, 0) == 0; });
    if (found == texts.end())
        return std::nullopt;
    return *found;
}

// A configuration file that cannot be written (here a folder stands in its place, which stops even
// root) on the settings' "Apply" with a moved folder and installed products: the dialog names the
// file and why, nothing is taken over or scheduled, and the screen stays for another try, which
// works once the file can be written.
class UnsavableConfigurationTest : public StartupTest {};

TEST_F(UnsavableConfigurationTest, OnTheSettingsScreenIsReportedAndChangesNothingAndTheScreenStays) {
    Configuration before = configuration_;
    makeController();
    test::writeBundle(bundlePath(test::rowOf(configuration_, PluginFormat::Core), L"Anvilbase"), "1.0.0");
    test::writeBundle(bundlePath(test::rowOf(configuration_, PluginFormat::AU), L"Synth"), "1.0.0");
    for (const auto& plugin : repository_.plugins())
        plugin->rescanInstalled();
    ASSERT_TRUE(repository_.find(L"synth")->isInstalled());
    controller_->showConfigurationScreen(false);
    const auto screen =
        boost::dynamic_pointer_cast<ConfigurationScreen>(controller_->screen(InstallerMode::Configure));
    ASSERT_TRUE(screen);
    toggle(*screen->rows()[1]);
    ASSERT_TRUE(screen->primaryButton()->isEnabled());
    test::RecordingTaskExecutor recorder;
    ContextScope recording(static_cast<TaskExecutor*>(&recorder));
    fs::remove(dataFile("quillMarsh.conf"));
    fs::create_directories(dataFile("quillMarsh.conf"));

    screen->apply();
    runPendingEvents();
    ASSERT_TRUE(controller_->hasErrorDialog());
    const std::wstring head =
        L"Could not save the settings to " + utf8ToWide(dataFile("quillMarsh.conf").string()) + L".\n";
    const auto message = labelStartingWith(controller_->ui()->root(), head);
    ASSERT_TRUE(message);
    EXPECT_GT(message->size(), head.size()) << "the reason follows the file";
    EXPECT_EQ(controller_->mode(), InstallerMode::Configure);
    EXPECT_EQ(controller_->screen(InstallerMode::Configure), screen);
    EXPECT_TRUE(configuration_.loaded);
    EXPECT_EQ(test::rowOf(configuration_, PluginFormat::VST2).enabled,
              test::rowOf(before, PluginFormat::VST2).enabled);
    EXPECT_TRUE(recorder.pendingTasks().empty());

    fs::remove(dataFile("quillMarsh.conf"));
    screen->apply();
    // Saved, the screen goes on: the move of the installed products.
    ASSERT_TRUE(runEventLoopUntil([this] { return controller_->mode() != InstallerMode::Configure; },
                                  std::chrono::seconds(30)));
    EXPECT_NE(test::rowOf(configuration_, PluginFormat::VST2).enabled,
              test::rowOf(before, PluginFormat::VST2).enabled);
    EXPECT_NE(test::readFileText(dataFile("quillMarsh.conf")).find("\"vst_enabled\": \"true\""),
              std::string::npos);
}

// Another account has put a folder at the configuration file, which nobody can replace: the first
// run's "Done" says the settings could not be saved, naming the file, and still reaches the product
// list with the settings chosen, which the run then uses. The folder stays as it was.
TEST_F(UnsavableConfigurationTest, OnTheFirstRunIsReportedAndTheRunGoesOnWithTheChosenSettings) {
    QM_REQUIRE_ROOT("to plant the folder as uid 65534");
    const fs::path file = dataFile("quillMarsh.conf");
    Configuration before = configuration_;
    fs::remove(file);
    fs::create_directories(file);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
    makeController();
    // It cannot be read either: said at the start.
    ASSERT_TRUE(labelStartingWith(controller_->ui()->root(), L"Could not read the settings in "));
    ASSERT_TRUE(dismissErrorDialog());
    boost::dynamic_pointer_cast<EulaScreen>(controller_->screen(InstallerMode::Eula))->accept();
    const auto hello =
        boost::dynamic_pointer_cast<ConfigurationScreen>(controller_->screen(InstallerMode::Configure));
    ASSERT_TRUE(hello);
    toggle(*hello->rows()[1]);
    const std::size_t sessionRequests = server_.requestCount("/data/getSession");

    hello->apply();
    ASSERT_TRUE(waitForIdle());
    ASSERT_TRUE(controller_->hasErrorDialog());
    const std::wstring head = L"Could not save the settings to " + utf8ToWide(file.string()) +
                              L". They are used until the installer closes.\n";
    const auto message = labelStartingWith(controller_->ui()->root(), head);
    ASSERT_TRUE(message) << "no dialog starting with " << wideToUtf8(head);
    EXPECT_NE(message->find(L"Is a directory"), std::wstring::npos) << wideToUtf8(*message);
    EXPECT_TRUE(controller_->isStartupDone());
    EXPECT_EQ(server_.requestCount("/data/getSession"), sessionRequests + 1) << "the first run goes on";
    EXPECT_TRUE(configuration_.loaded);
    EXPECT_NE(test::rowOf(configuration_, PluginFormat::VST2).enabled,
              test::rowOf(before, PluginFormat::VST2).enabled)
        << "the chosen settings are used";
    struct stat planted {};
    ASSERT_EQ(::lstat(file.c_str(), &planted), 0);
    EXPECT_TRUE(S_ISDIR(planted.st_mode));
    EXPECT_EQ(planted.st_uid, 65534u);
}

// A catalogue loads once per repository: one start per test.
class SanitizeTest : public StartupTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(SanitizeTest, ASessionOfMoreThanTenUsersIsDroppedAndTheUserAskedToReauthorize) {
    const bool dropped = GetParam() > 10;
    saveSession(L"secret-session-id", GetParam());
    test::LogCapture log;
    makeController();
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_EQ(controller_->hasErrorDialog(), dropped);
    EXPECT_EQ(session_.id.empty(), dropped);
    EXPECT_EQ(test::readFileText(dataFile("session")).find("secret-session-id") == std::string::npos,
              dropped);
    EXPECT_EQ(log.countContaining(L"Sanitizing session <redacted>"), dropped ? 1 : 0);
    EXPECT_EQ(log.countContaining(L"Please reauthorize your installer."), dropped ? 1 : 0);
    EXPECT_EQ(log.countContaining(L"secret-session-id"), 0);
    // The request goes out with what is left.
    EXPECT_EQ(targets("/data/getSession"),
              std::vector<std::string>{dropped ? "/data/getSession?session_id="
                                               : "/data/getSession?session_id=secret-session-id"});
}

INSTANTIATE_TEST_SUITE_P(Users, SanitizeTest, ::testing::Values(10u, 11u));

TEST_F(StartupTest, AnOldProductFoundByTheFirstScanOpensTheRepairScreenUntilItIsLeft) {
    const fs::path old =
        test::processSandboxRoot().root() / "Library/Audio/Plug-Ins/VST3/Quillmarsh/qWm Vorn.vst3";
    fs::create_directories(old / "Contents");
    FixScreenScan::scanDone = false;  // as in a process whose first scan this is
    makeController();
    EXPECT_EQ(FixScreenScan::oldProductBundles, std::vector<std::string>{old.string()});
    EXPECT_EQ(controller_->mode(), InstallerMode::Fix);
    EXPECT_TRUE(controller_->screen(InstallerMode::Fix));
    EXPECT_FALSE(controller_->isStartupDone());

    // Leaving the repair screen shows the list; only the process's first scan can open it.
    controller_->showMain();
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_FALSE(controller_->screen(InstallerMode::Fix));
    EXPECT_TRUE(controller_->isStartupDone());
}

TEST_F(StartupTest, TheSettingsScreenOffersCancelAndLeavesForTheList) {
    makeController();
    const std::string saved = test::readFileText(dataFile("quillMarsh.conf"));
    const auto settings = controller_->showConfigurationScreen(false);
    EXPECT_EQ(controller_->mode(), InstallerMode::Configure);
    EXPECT_TRUE(test::findText(settings, L"Settings"));
    EXPECT_FALSE(settings->primaryButton()->isEnabled());
    EXPECT_EQ(controller_->showConfigurationScreen(false), settings) << "the open one is returned";
    settings->cancel();
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_FALSE(settings->parent());
    EXPECT_EQ(test::readFileText(dataFile("quillMarsh.conf")), saved) << "Cancel writes nothing";
}

// Any account may write the shared configuration file. Whatever is put there, the window opens: an
// error dialog names the file and the reason, the run goes on as a first run, and the file is
// replaced only when the user presses "Done" on the first-run settings.
struct Damage {
    const char* name;
    void (*plant)(const fs::path& file, const fs::path& elsewhere);
};

const Damage kDamages[] = {
    {"NotJson", [](const fs::path& file, const fs::path&) { std::ofstream(file.string()) << "{ not json"; }},
    {"AMegabyteOfBrackets",
     [](const fs::path& file, const fs::path&) {
         std::ofstream(file.string()) << std::string(1 << 20, '[');
     }},
    {"InvalidUtf8", [](const fs::path& file,
                       const fs::path&) { std::ofstream(file.string()) << "{\"vst_path\": \"\xff\xfe\"}"; }},
    {"ALink", [](const fs::path& file, const fs::path& elsewhere) { fs::create_symlink(elsewhere, file); }},
    {"AFifo", [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0); }},
    {"ASparseTwoGigabyteFile",
     [](const fs::path& file, const fs::path&) {
         std::ofstream(file.string()) << "{";
         ASSERT_EQ(::truncate(file.c_str(), off_t(2) << 30), 0);
     }},
};

class DamagedConfigurationTest : public StartupTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedConfigurationTest, IsReportedAndTheRunGoesOnAsAFirstRun) {
    test::useTestFontSet();
    const fs::path file = dataFile("quillMarsh.conf");
    test::TempFolder elsewhere;
    const fs::path target = elsewhere.writeFile("target.conf", "{\"vst_enabled\": \"true\"}", 0666);
    fs::remove(file);
    GetParam().plant(file, target);
    // Planted by another account, as the attack would be.
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(file.c_str(), 65534, 65534), 0);
    }
    struct stat planted {};
    ASSERT_EQ(::lstat(file.c_str(), &planted), 0);
    test::LogCapture log;
    ASSERT_NO_THROW(makeController());

    ASSERT_TRUE(controller_->hasErrorDialog());
    const std::wstring shown = L"Could not read the settings in " + utf8ToWide(file.string()) +
                               L". The installer starts with its default settings.";
    EXPECT_TRUE(showsTextContaining(controller_->ui()->root(), shown));
    // The reason follows in the same report.
    EXPECT_EQ(log.countContaining(shown + L"\\n"), 1);
    ASSERT_EQ(controller_->mode(), InstallerMode::Eula);
    // Not fatal: its "Ok" takes it away and the agreement is there to be answered.
    ASSERT_TRUE(dismissErrorDialog()) << "shown without Ok, as a fatal error";
    EXPECT_EQ(controller_->mode(), InstallerMode::Eula);
    struct stat now {};
    ASSERT_EQ(::lstat(file.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, planted.st_ino) << "replaced before the user confirmed";
    EXPECT_EQ(now.st_size, planted.st_size);

    boost::dynamic_pointer_cast<EulaScreen>(controller_->screen(InstallerMode::Eula))->accept();
    const auto hello =
        boost::dynamic_pointer_cast<ConfigurationScreen>(controller_->screen(InstallerMode::Configure));
    ASSERT_TRUE(hello);
    hello->apply();
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(Configuration::load(file).loaded);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(test::readFileText(target), "{\"vst_enabled\": \"true\"}") << "written through the link";
}

INSTANTIATE_TEST_SUITE_P(, DamagedConfigurationTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qm

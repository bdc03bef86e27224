// The product actions against a recording executor: what each action schedules, in which order, and
// the mode it leaves.
#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include "engine/plugin_installation_task.h"
#include "engine/plugin_uninstallation_task.h"
#include "frontend/action_bar.h"
#include "frontend/main_screen.h"
#include "frontend/super_soaker.h"
#include "sdk/src/common/util/event_loop.h"
#include "ui/core/ui.h"
#include "ui/widgets/label.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/recording_error_handler.h"
#include "tests/frontend/controller_fixture.h"
#include "tests/frontend/recording_task_executor.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::kRelease1;
using test::kRelease2;
using test::kRelease3;
using Lines = std::vector<std::string>;

// Plants bundles in a sandboxed set of plug-in folders, calls one controller action and compares
// what it scheduled with an expected list. The controller starts under the base fixture's own
// services. A test then sets the installed products with setInstalled() and calls record(), after
// which submitted tasks stay pending in recorder_ and can be read as text through scheduled().
// Mode changes gather in modeEvents_, and non-fatal errors in errors_. The configuration tests add
// a moved AU folder and check the written file and the status text; the last one skips record(),
// so its tasks really run.
class ProductActionsTest : public test::ControllerFixture {
  protected:
    void SetUp() override {
        makeController();
        ASSERT_EQ(controller_->mode(), InstallerMode::Idle);
        modeEvents_.clear();
        // Connected only after start-up has reached Idle, so modeEvents_ holds just the changes a
        // test causes.
        controller_->modeChanged.connect(token_.eventToken(),
                                         [this](InstallerMode m) { modeEvents_.push_back(m); });
    }

    // As setInstalled of the catalogue fixture, against the registered table.
    void setInstalled(const std::map<std::wstring, std::string>& installed) {
        for (const auto& plugin : repository_.plugins()) {
            // Every row of the table is cleared for every product first, so a product missing from
            // the map ends up not installed and a listed one has exactly one bundle, whatever an
            // earlier call left.
            for (const InstallLocation& row : configuration_.locations)
                boost::filesystem::remove_all(bundlePath(row, plugin->fileName()));
            const auto it = installed.find(plugin->id());
            if (it == installed.end())
                continue;
            // One place per product, the first match winning: the engine's row, the bank row,
            // otherwise AU. Synth therefore lands in AU only, and its VST3 place stays empty
            // although the product has that format too; several tests below expect an install
            // there.
            const PluginFormat format = plugin->hasFormat(L"anvilbase") ? PluginFormat::Core
                                        : plugin->hasFormat(L"bank")    ? PluginFormat::Bank
                                                                        : PluginFormat::AU;
            test::writeBundle(bundlePath(test::rowOf(configuration_, format), plugin->fileName()),
                              it->second);
        }
        // A separate pass once all bundles are written, so that each product reads its installed
        // state from the final set of files.
        for (const auto& plugin : repository_.plugins())
            plugin->rescanInstalled();
    }

    // One line per scheduled task: "install <id> <package> <folder>" or "uninstall <id> <folder>".
    Lines scheduled() const {
        Lines lines;
        for (const auto& task : recorder_.pendingTasks()) {
            if (const auto install = boost::dynamic_pointer_cast<PluginInstallationTask>(task)) {
                lines.push_back("install " + wideToUtf8(install->id()) + " " +
                                wideToUtf8(install->packageFile()) + " " +
                                folderName(install->location().folder));
            } else if (const auto removal = boost::dynamic_pointer_cast<PluginUninstallationTask>(task)) {
                lines.push_back("uninstall " + wideToUtf8(removal->id()) + " " +
                                folderName(removal->location().folder));
            } else {
                // A task of another kind still gets a line, so an unexpected one breaks the
                // comparison instead of going unnoticed.
                lines.push_back("other");
            }
        }
        return lines;
    }
    // The folder relative to the sandbox root.
    static std::string folderName(const boost::filesystem::path& folder) {
        // Works on the path text alone, so the folder need not exist: the moved AU folder gives
        // "NewAU" before anything is installed there.
        return folder.lexically_relative(test::processSandboxRoot().root()).string();
    }

    // Submissions from now on are recorded, not run; errors are recorded.
    void record() {
        // Since nothing submitted is run, an action that schedules tasks leaves the controller in
        // Working, and the tests can read that mode without waiting.
        recording_.add<TaskExecutor>(&recorder_);
        recording_.add<ErrorHandler>(&errors_);
    }

    // The recorder and the error handler are declared before recording_, which holds pointers to
    // them: members are destroyed in reverse order, so the registration ends while both still
    // exist.
    test::RecordingTaskExecutor recorder_;
    test::RecordingErrorHandler errors_;
    ContextScope recording_;
    EventTokenProvider token_;
    std::vector<InstallerMode> modeEvents_;
};

const std::string kAU = "Library/Audio/Plug-Ins/Components";
const std::string kVST3 = "Library/Audio/Plug-Ins/VST3/Quillmarsh";
const std::string kData = "Library/Application Support/Quillmarsh/.";

TEST_F(ProductActionsTest, UpdateSchedulesTheEngineOnceThenInstallsThenRemovalsAndWorks) {
    setInstalled({{L"core", "1.0.0"}, {L"synth", "1.0.0"}, {L"old", "1.0.0"}});
    record();
    controller_->updateToRelease(kRelease2);
    const Lines lines = scheduled();
    // Guards front() here and begin() + 1 further down, neither of which is valid on an empty
    // list.
    ASSERT_GE(lines.size(), 1u);
    // Compares only the start of the line, which leaves the engine's folder open.
    EXPECT_EQ(lines.front().rfind("install core core2.zip", 0), 0u) << lines.front();
    // The spaces around the id keep package names such as "core2.zip" from counting; a removal of
    // the engine would count as well.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(" core ") != std::string::npos; }),
              1)
        << "the engine is scheduled once";
    // Synth is updated in AU and added to its empty VST3 place, Delay comes in although it was not
    // installed, and the removal of Old follows all installs.
    EXPECT_EQ(Lines(lines.begin() + 1, lines.end()),
              (Lines{"install synth synth2.zip " + kAU, "install synth synth2.zip " + kVST3,
                     "install delay delay2.zip " + kAU, "uninstall old " + kAU}));
    EXPECT_EQ(controller_->mode(), InstallerMode::Working);
    EXPECT_EQ(modeEvents_, std::vector<InstallerMode>{InstallerMode::Working});
    EXPECT_TRUE(errors_.nonFatal.empty());
}

TEST_F(ProductActionsTest, WithoutAnEngineInTheCatalogueNothingIsScheduled) {
    setInstalled({{L"synth", "1.0.0"}});
    record();
    // A catalogue without "core": the repository of the run is replaced for the actions.
    PluginRepository noEngine;
    test::FakeDataLoader loader(test::FakeFileFuture::withData(R"({"releases": [{"version": 65536, "date": 0,
        "notes": "", "plugins": [{"id": "synth", "displayName": "Synth", "fileName": "Synth",
        "packageMac": "synth1.zip", "formats": ["au"]}]}]})"));
    ImmediateTaskExecutor immediate;
    {
        // record() has already registered the recorder, which would keep the load's tasks without
        // running them. The inner scope puts an immediate executor over it for reload() only; at
        // its closing brace the recorder is back for the actions.
        ContextScope loading;
        loading.add<DataLoader>(&loader);
        loading.add<TaskExecutor>(&immediate);
        loading.add(&noEngine);
        ASSERT_TRUE(noEngine.reload());
    }
    // Declared after noEngine, so the registration ends before the repository is destroyed.
    ContextScope scope(&noEngine);
    EXPECT_FALSE(controller_->installCore(kRelease1));
    EXPECT_FALSE(controller_->uninstallCore());
    controller_->updateToRelease(kRelease1);
    EXPECT_TRUE(recorder_.pendingTasks().empty());
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    // No event at all: the mode did not even pass through Working and back.
    EXPECT_TRUE(modeEvents_.empty());
}

TEST_F(ProductActionsTest, EngineCallsThatThrowAreReportedAndScheduleNothing) {
    setInstalled({{L"core", "2.0.0"}, {L"synth", "2.0.0"}});
    record();
    struct Case {
        const char* name;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"update to a release the catalogue lacks", [&] { controller_->updateToRelease(0x090000); }},
        {"install the engine at such a release", [&] { EXPECT_FALSE(controller_->installCore(0x090000)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler collects across cases; without this the second case would count two errors.
        errors_.nonFatal.clear();
        c.action();
        ASSERT_EQ(errors_.nonFatal.size(), 1u);
        EXPECT_EQ(test::messageOf(errors_.nonFatal.front()), L"Unable to find release in PluginRepository");
        EXPECT_TRUE(recorder_.pendingTasks().empty());
        EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    }
}

TEST_F(ProductActionsTest, ReinstallShowsTheListAndInstallsAtTheEnginesRelease) {
    setInstalled({{L"core", "1.0.0"}, {L"synth", "1.0.0"}});
    record();
    controller_->setMode(InstallerMode::SelectInstall);
    // Drops the event of the setMode() above, leaving only those of the action.
    modeEvents_.clear();
    controller_->reinstallPlugins({repository_.find(L"synth"), repository_.find(L"old")});
    // The engine on disk is 1.0.0, so both products come from their "1" packages. Old is installed
    // although it was not on disk, because the caller's list decides.
    EXPECT_EQ(scheduled(), (Lines{"install synth synth1.zip " + kAU, "install synth synth1.zip " + kVST3,
                                  "install old old1.zip " + kAU}));
    EXPECT_EQ(modeEvents_, (std::vector<InstallerMode>{InstallerMode::Idle, InstallerMode::Working}));
}

class ApplyConfigurationTest : public ProductActionsTest {
  protected:
    // The registered table with the AU folder moved.
    Configuration movedAU() const {
        // Edits a copy, so the registered table keeps the old folder until the configuration is
        // applied.
        Configuration edited = configuration_;
        test::rowOf(edited, PluginFormat::AU).folder = test::processSandboxRoot().root() / "NewAU";
        return edited;
    }
    std::wstring barText() const { return controller_->mainScreen()->buttonBar()->statusLabel()->text(); }
    // A missing file reads as empty text, so a search in it fails as an ordinary expectation.
    std::string confText() const {
        return boost::filesystem::exists(dataFile("quillMarsh.conf"))
                   ? test::readFileText(dataFile("quillMarsh.conf"))
                   : std::string();
    }
};

TEST_F(ApplyConfigurationTest, NoChangeWritesTheFileAndStaysIdle) {
    setInstalled({{L"core", "2.0.0"}, {L"synth", "2.0.0"}});
    record();
    Configuration edited = configuration_;
    // A setting that moves no folder, so it has to be saved without any product being touched.
    edited.startMenu = !edited.startMenu;
    controller_->onConfigurationApplied(edited);
    EXPECT_NE(confText().find("\"startMenu\""), std::string::npos);
    EXPECT_EQ(configuration_.startMenu, edited.startMenu);
    EXPECT_TRUE(recorder_.pendingTasks().empty());
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
}

TEST_F(ApplyConfigurationTest, AChangedFolderWithoutAnEngineOnlyWritesAndNamesWhatStays) {
    setInstalled({{L"synth", "2.0.0"}});
    record();
    controller_->onConfigurationApplied(movedAU());
    EXPECT_NE(confText().find("NewAU"), std::string::npos);
    EXPECT_EQ(test::rowOf(configuration_, PluginFormat::AU).folder,
              test::processSandboxRoot().root() / "NewAU");
    EXPECT_TRUE(recorder_.pendingTasks().empty());
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    // With no engine installed there is no release to take Synth from, and the text names no
    // version, unlike the two tests further down.
    EXPECT_EQ(barText(), L"Left in the old folders: Synth.");
}

// The new bundle first, the old one after it (only once the new one is in); an enabled place the
// product is missing from (VST3 here) is filled as well; nothing for the content bank or the engine.
TEST_F(ApplyConfigurationTest, AChangedFolderMovesInstalledProductsButNotBanksOrTheEngine) {
    setInstalled({{L"core", "1.0.0"}, {L"synth", "1.0.0"}, {L"strings", "1.0.0"}});
    record();
    controller_->setMode(InstallerMode::Configure);
    modeEvents_.clear();
    controller_->onConfigurationApplied(movedAU());
    EXPECT_EQ(scheduled(), (Lines{"install synth synth1.zip NewAU", "install synth synth1.zip " + kVST3,
                                  "uninstall synth " + kAU}));
    EXPECT_EQ(modeEvents_, (std::vector<InstallerMode>{InstallerMode::Idle, InstallerMode::Working}));
    EXPECT_NE(confText().find("NewAU"), std::string::npos);
}

TEST_F(ApplyConfigurationTest, AnEngineReleaseTheCatalogueLostMovesNothing) {
    // The engine's version selects the release to move from, and the catalogue has no 9.0.0. The
    // settings are saved all the same.
    setInstalled({{L"core", "9.0.0"}, {L"synth", "1.0.0"}});
    record();
    controller_->onConfigurationApplied(movedAU());
    ASSERT_EQ(errors_.nonFatal.size(), 1u);
    EXPECT_EQ(test::messageOf(errors_.nonFatal.front()), L"Unable to find release in PluginRepository");
    EXPECT_TRUE(recorder_.pendingTasks().empty()) << "nothing is taken out of the old folders";
    EXPECT_NE(confText().find("NewAU"), std::string::npos);
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_EQ(barText(), L"Left in the old folders, version 9.0.0 does not include: Synth.");
}

// Run for real: Delay is not in the engine's release 1.0.0, and Synth's package cannot be fetched.
// Both stay in the old AU folder, the new one gets nothing, the engine is not fetched, and the list
// names both when the run ends.
TEST_F(ApplyConfigurationTest, AMoveLeavesWhatItCannotPlaceWhereItWasAndSaysWhich) {
    setInstalled({{L"core", "1.0.0"}, {L"synth", "1.0.0"}, {L"delay", "2.0.0"}});
    // Copied before applying, which overwrites configuration_; the checks below need the old AU
    // folder as well as the new one.
    Configuration old = configuration_;
    Configuration edited = movedAU();
    // Set after start-up has loaded the catalogue, so the failure hits only the package downloads.
    loader_.answerWith(
        test::FakeFileFuture::ended({TaskState::Failed, TaskState::Failed, "", Error(L"No connection."), {}}));
    // Calls before this count belong to start-up and are left out of the fetched list.
    const std::size_t loads = loader_.calls().size();

    controller_->onConfigurationApplied(edited);
    ASSERT_EQ(controller_->mode(), InstallerMode::Working);
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            // No window drives the interface here, so each poll draws a frame and works off
            // pending updates itself until the run returns to Idle.
            controller_->ui()->frame(0.016f);
            controller_->ui()->processPendingUpdates();
            return controller_->mode() == InstallerMode::Idle;
        },
        std::chrono::seconds(30)));

    for (const wchar_t* name : {L"Synth", L"Delay"}) {
        EXPECT_TRUE(boost::filesystem::exists(bundlePath(test::rowOf(old, PluginFormat::AU), name)));
        EXPECT_FALSE(boost::filesystem::exists(bundlePath(test::rowOf(edited, PluginFormat::AU), name)));
    }
    EXPECT_TRUE(boost::filesystem::exists(bundlePath(test::rowOf(old, PluginFormat::Core), L"Anvilbase")));
    std::vector<std::wstring> fetched;
    for (std::size_t i = loads; i < loader_.calls().size(); ++i)
        fetched.push_back(loader_.calls()[i].cachePath);
    // One request per place. The exact list also shows that neither Delay's package nor the
    // engine's was asked for.
    EXPECT_EQ(fetched, (std::vector<std::wstring>{L"synth1.zip", L"synth1.zip"})) << "the new AU and VST3 places";
    EXPECT_TRUE(controller_->hasErrorDialog()) << "the failed download is reported";
    // Synth failed in two places but is named once, and each reason has its own sentence.
    EXPECT_EQ(barText(), L"Left in the old folders, version 1.0.0 does not include: Delay. Left in the old "
                         L"folders, could not move: Synth.");
}

}  // namespace
}  // namespace qm

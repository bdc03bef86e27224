/*
 * Runs the unattended installer in-process with command lines as a user would type them, and
 * judges it by its exit code, its log and the files left in a sandbox. Each run builds fresh
 * services, puts them in a context scope and then creates the installer, which is handed nothing
 * directly; the offline loader takes packages from a cache folder that the tests thin out or
 * rewrite to provoke failures. System folders, cache and log outlive a single run, so tests with
 * several runs have to reset them or count with them.
 */
#include "app/unattended_installer.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/reporting_immediate_task_executor.h"
#include "engine/command_client.h"
#include "engine/configuration.h"
#include "engine/dependency_paths.h"
#include "net/affiliate_manager.h"
#include "net/http_system.h"
#include "net/offline_data_loader.h"
#include "net/server_api.h"
#include "net/session.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/startup_info.h"
#include "sdk/src/common/util/utf.h"
#include "tests/app/fixture_catalogue.h"
#include "tests/engine/refused_elevation.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::FixtureCatalogue;
using Arguments = std::vector<std::wstring>;

// Hands loads to an offline loader over the test's cache and records their cache paths in order.
class RecordingDataLoader final : public DataLoader {
  public:
    explicit RecordingDataLoader(const fs::path& cache) : inner_(createOfflineDataLoader(cache)) {}

    boost::shared_ptr<HTTPRequestTask> request(const std::wstring& urlPath) override {
        return inner_->request(urlPath);
    }
    boost::shared_ptr<FileFuture> load(const std::wstring& urlPath, const std::wstring& cachePath,
                                       bool allowStaleCopy, bool reuse) override {
        {
            // The lock covers the list alone and is gone before the inner loader starts, so
            // recording holds up no other load.
            std::lock_guard lock(mutex_);
            if (loads_.empty() || loads_.back() != cachePath)
                loads_.push_back(cachePath);
        }
        return inner_->load(urlPath, cachePath, allowStaleCopy, reuse);
    }
    // Cache paths in order, a path loaded again right after itself counted once.
    std::vector<std::wstring> loads() const {
        std::lock_guard lock(mutex_);
        return loads_;
    }

  private:
    boost::shared_ptr<OfflineDataLoader> inner_;
    // Mutable because loads() is const and still has to lock; it returns a copy, so the caller
    // reads without the lock.
    mutable std::mutex mutex_;
    std::vector<std::wstring> loads_;
};

// The run sequence's services around an UnattendedInstaller: an offline loader over a cache the test
// fills, a server API on a loopback address, the reporting immediate executor.
class UnattendedInstallerTest : public ::testing::Test {
  protected:
    struct Outcome {
        int exitCode = -1;
        bool errorReported = false;
        bool warningReported = false;
        std::wstring exitReason;
    };

    void SetUp() override {
        resetSystemFolders();
        FixtureCatalogue::writeCacheFiles(cache);
    }

    // Every run starts from empty system folders unless the test says otherwise.
    static void resetSystemFolders() {
        const test::SandboxRoot& sandbox = test::processSandboxRoot();
        // Both the system's and the user's Library go, so plug-ins, presets and a stored session
        // left by an earlier test cannot count as results. The data folder is made again because
        // later steps write into it, such as the session file.
        fs::remove_all(sandbox.root() / "Library");
        fs::remove_all(sandbox.home() / "Library");
        fs::create_directories(Paths::get().dataFolder);
    }

    // The default address suits runs that need no answer from a server; the sync test passes the
    // address of its scripted server.
    Outcome run(const Arguments& arguments, const std::string& serverUrl = "http://127.0.0.1:1/") {
        StartupInfo startupInfo{true, arguments};
        HTTPSystem http{L"qWm Installer"};
        ServerApi serverApi{utf8ToWide(serverUrl)};
        AffiliateManager affiliate{folder.path() / "affiliate"};
        affiliate.code = L"aff";
        ReportingImmediateTaskExecutor executor;
        // Declared after the services it points to, so it is destroyed before them and never holds
        // a pointer to a dead object. The client and the loader belong to the fixture and live
        // longer still.
        ContextScope scope;
        scope.add(&startupInfo);
        scope.add(&http);
        scope.add(&serverApi);
        scope.add(&affiliate);
        scope.add(&client);
        scope.add(static_cast<DataLoader*>(&loader));
        scope.add(static_cast<TaskExecutor*>(&executor));
        UnattendedInstaller installer;
        Outcome outcome;
        // The reports are read after run() has ended. An exception from it passes through this
        // helper, which the previews test relies on.
        outcome.exitCode = installer.run();
        outcome.errorReported = installer.errorReported();
        outcome.warningReported = installer.warningReported();
        outcome.exitReason = installer.exitReason();
        return outcome;
    }

    static fs::path folderOf(PluginFormat format) {
        // A fresh Configuration has the default folders, whatever path options a run was given.
        // That lets a test show that an option moved a format away: the file is in the given
        // folder and not in this one.
        for (const InstallLocation& location : Configuration(Paths::get()).locations) {
            if (location.format == format)
                return location.folder;
        }
        throw std::logic_error("no such location");
    }
    // The link itself is looked at, not its target, so a dangling symbolic link left behind still
    // counts as existing.
    static bool exists(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }
    void writeIndex(const std::string& json) const {
        std::ofstream((cache / "index.json").string(), std::ios::binary | std::ios::trunc) << json;
    }

    test::TempFolder folder;
    // Initialised after folder and before loader, which takes the path; changing the order would
    // use a member before it is built.
    const fs::path cache = folder.makeFolder("cache");
    const fs::path vst2 = folder.path() / "My VST2";
    RecordingDataLoader loader{cache};
    // Nothing here may need administrator rights; should a command ask for them, it fails.
    test::RefusedElevation refusedElevation;
    CommandClient client;
    test::LogCapture log;
};

TEST_F(UnattendedInstallerTest, InstallsTheListedPluginsInOrderThenTheEngine) {
    // By display name, file name and id, with blanks and an empty name between the commas.
    const Outcome outcome = run({L"--quiet", L"install", L"--plugins", L" Beta Delay ,, Strings,alpha ",
                                 L"--vst2Path", utf8ToWide(vst2.string())});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(outcome.warningReported);
    // The whole order is checked: the catalogue first, then the packages product by product in the
    // order asked for, the engine last though nobody named it. Impulses and Alpha-Presets were not
    // named either; they come along with the products.
    EXPECT_EQ(loader.loads(),
              (std::vector<std::wstring>{L"index.json", L"Beta-2.0.0.zip", L"Impulses-2.0.0.zip",
                                         L"Strings-2.0.0.zip", L"Alpha-Presets-2.0.0.zip", L"Alpha-2.0.0.zip",
                                         L"Anvilbase-2.0.0.zip"}));

    const fs::path vst3 = folderOf(PluginFormat::VST3);
    for (const std::string name : {"Alpha", "Beta"}) {
        EXPECT_TRUE(exists(vst3 / (name + ".vst3/Contents/Info.plist"))) << name;
        EXPECT_TRUE(exists(vst2 / (name + ".vst/Contents/Info.plist"))) << name;
        EXPECT_FALSE(exists(folderOf(PluginFormat::AU) / (name + ".component"))) << name;
        EXPECT_FALSE(exists(folderOf(PluginFormat::AAX) / (name + ".aaxplugin"))) << name;
        // With a path given, the default VST2 folder has to stay empty of the plug-in; AU and AAX
        // got no path and are left out above.
        EXPECT_FALSE(exists(folderOf(PluginFormat::VST2) / (name + ".vst"))) << name;
    }
    EXPECT_TRUE(exists(folderOf(PluginFormat::Core) / "Anvilbase.core/Contents/Info.plist"));
    EXPECT_TRUE(exists(folderOf(PluginFormat::Bank) / "Strings.bank/Samples/violin.wav"));
    EXPECT_TRUE(exists(dependencyFolder(Paths::get(), L"impulses") / "hall.ir"));
    EXPECT_TRUE(exists(factoryPresetsFolder(Paths::get(), L"alpha") / "Init.qmpreset"));
    EXPECT_TRUE(exists(test::processSandboxRoot().home() /
                       "Library/Audio/Presets/quillMarsh/Alpha Synth/Factory Banks/Init.aupreset"));
}

TEST_F(UnattendedInstallerTest, PathOptionsEnableTheirFormatsAndOnlyThose) {
    const fs::path au = folder.path() / "AU";
    // An empty value and an option at the end with no value both count as not given: neither VST2
    // nor AAX is installed, and the run still ends with 0.
    EXPECT_EQ(run({L"--quiet", L"install", L"--plugins", L"alpha", L"--auPath", utf8ToWide(au.string()),
                   L"--vst2Path", L"", L"--aaxPath"})
                  .exitCode,
              0);
    EXPECT_TRUE(exists(au / "Alpha.component/Contents/Info.plist"));
    EXPECT_TRUE(exists(folderOf(PluginFormat::VST3) / "Alpha.vst3"));
    EXPECT_FALSE(exists(folderOf(PluginFormat::VST2) / "Alpha.vst"));
    EXPECT_FALSE(exists(folderOf(PluginFormat::AAX) / "Alpha.aaxplugin"));
    EXPECT_FALSE(exists(folderOf(PluginFormat::AU) / "Alpha.component"));
}

TEST_F(UnattendedInstallerTest, RelativePathOptionMeansTheCurrentFolderForEveryProcess) {
    Configuration configuration(Paths::get());
    StartupInfo startupInfo{true, {L"--vst2Path", L"plug-ins/vst"}};
    const ContextScope scope(&startupInfo);
    // Called without run(), so the arguments need no mode and nothing is installed; the scope
    // above must still be alive here, since the options come from StartupInfo.
    UnattendedInstaller().readPathOptions(configuration);
    for (const InstallLocation& location : configuration.locations) {
        if (location.format == PluginFormat::VST2) {
            EXPECT_TRUE(location.enabled);
            // Started in /work, plug-ins/vst becomes /work/plug-ins/vst, which means the same
            // folder to a process with another current folder.
            EXPECT_EQ(location.folder, fs::current_path() / "plug-ins/vst");
        }
        if (location.format == PluginFormat::AU || location.format == PluginFormat::AAX) {
            EXPECT_FALSE(location.enabled);
        }
    }
}

TEST_F(UnattendedInstallerTest, UnknownNameIsReportedAndTheOthersAreStillInstalled) {
    const Outcome outcome = run({L"--quiet", L"install", L"--plugins", L"Nope, alpha"});
    EXPECT_EQ(outcome.exitCode, 1);
    // Exit code 1 does not imply an error report: trouble with a single product leaves this false,
    // while a wrong mode, a missing catalogue or a failed sync sets it.
    EXPECT_FALSE(outcome.errorReported);
    EXPECT_EQ(log.countContaining(L"Unknown plugin: \"Nope\""), 1);
    EXPECT_TRUE(exists(folderOf(PluginFormat::VST3) / "Alpha.vst3"));
    EXPECT_TRUE(exists(folderOf(PluginFormat::Core) / "Anvilbase.core"));
}

// A failed task is an error of the run: it is reported, and the plug-ins after it are still installed.
TEST_F(UnattendedInstallerTest, FailedDownloadIsReportedAndTheRemainingPluginsAreStillInstalled) {
    // With the package gone from the cache the offline loader has nothing to serve, so Beta's task
    // fails; beta is listed first to show that alpha still follows.
    fs::remove(cache / "Beta-2.0.0.zip");
    const Outcome outcome = run({L"--quiet", L"install", L"--plugins", L"beta,alpha"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_FALSE(outcome.errorReported);
    EXPECT_EQ(log.countContaining(L"Could not install Beta Delay."), 1) << "each failure is logged once";
    EXPECT_FALSE(exists(folderOf(PluginFormat::VST3) / "Beta.vst3"));
    EXPECT_TRUE(exists(folderOf(PluginFormat::VST3) / "Alpha.vst3"));
    EXPECT_TRUE(exists(folderOf(PluginFormat::Core) / "Anvilbase.core"));
}

// The reason given for exit code 1 is the first report, with the count of those that followed.
TEST_F(UnattendedInstallerTest, ExitReasonNamesTheFirstReportAndCountsTheOthers) {
    struct Case {
        const char* name;
        std::wstring plugins;
        bool hideBeta;
        int exitCode;
        std::wstring reason;
        bool whole;  // else the reason only starts with this text
    };
    // In the third case Nope is the first report, and Beta's failed task and the unknown Gone are
    // the two others, hence "2 more".
    const Case cases[] = {
        {"nothing reported", L"alpha", false, 0, L"", true},
        {"one report", L"Nope, alpha", false, 1, L"Unknown plugin: \"Nope\"", true},
        {"three reports", L"Nope,beta,Gone", true, 1,
         L"Unknown plugin: \"Nope\" (and 2 more reported problems)", true},
        // The messages of the whole chain, the cause's after the task's own.
        {"a failed task first", L"beta", true, 1, L"Could not install Beta Delay.\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetSystemFolders();
        if (c.hideBeta)
            fs::remove(cache / "Beta-2.0.0.zip");
        const Outcome outcome = run({L"--quiet", L"install", L"--plugins", c.plugins});
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        // A reason that is only known by its start is cut to the expected length first; the check
        // below then makes sure that text follows.
        EXPECT_EQ(c.whole ? outcome.exitReason : outcome.exitReason.substr(0, c.reason.size()), c.reason);
        if (!c.whole) {
            EXPECT_GT(outcome.exitReason.size(), c.reason.size()) << "nothing after the task's message";
        }
        // Puts Beta's package back for the next case, as resetSystemFolders() does not touch the
        // cache.
        FixtureCatalogue::writeCacheFiles(cache);
    }
}

TEST_F(UnattendedInstallerTest, FailedRemovalIsReportedAndTheRemainingPluginsAreStillRemoved) {
    // Without installed files there would be nothing to remove, and the VST3 checks below would
    // hold for the wrong reason.
    ASSERT_EQ(run({L"--quiet", L"install", L"--plugins", L"alpha,beta"}).exitCode, 0);
    // The file commands refuse to remove anything directly below "/": each AU removal fails.
    const Outcome outcome = run({L"--quiet", L"uninstall", L"--plugins", L"alpha,beta", L"--auPath", L"/"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_FALSE(outcome.errorReported);
    EXPECT_EQ(log.countContaining(L"Could not remove Alpha Synth."), 1);
    EXPECT_EQ(log.countContaining(L"Could not remove Beta Delay."), 1);
    EXPECT_FALSE(exists(folderOf(PluginFormat::VST3) / "Alpha.vst3"));
    EXPECT_FALSE(exists(folderOf(PluginFormat::VST3) / "Beta.vst3")) << "the next plug-in is still removed";
    EXPECT_TRUE(exists(folderOf(PluginFormat::Core) / "Anvilbase.core")) << "the engine is never uninstalled";
}

TEST_F(UnattendedInstallerTest, ModeDecidesWhatRuns) {
    struct Case {
        Arguments arguments;
        int exitCode;
        bool errorReported;
        bool enginePresent;
    };
    // The mode has to come right after --quiet and is case-sensitive, so the first two fail. An
    // install naming no product ends with 0 and does not bring the engine either; naming core
    // installs the engine alone.
    const Case cases[] = {
        {{L"--plugins", L"alpha", L"--quiet"}, 1, true, false},
        {{L"--quiet", L"Install", L"--plugins", L"alpha"}, 1, true, false},
        {{L"--quiet", L"install"}, 0, false, false},
        {{L"--quiet", L"install", L"--plugins", L" , "}, 0, false, false},
        {{L"--quiet", L"uninstall", L"--plugins", L"alpha"}, 0, false, false},
        {{L"--quiet", L"install", L"--plugins", L"core"}, 0, false, true},
    };
    for (const Case& c : cases) {
        resetSystemFolders();
        test::LogCapture caseLog;
        const Outcome outcome = run(c.arguments);
        const std::string shown = wideToUtf8(c.arguments.back());
        EXPECT_EQ(outcome.exitCode, c.exitCode) << shown;
        EXPECT_EQ(outcome.errorReported, c.errorReported) << shown;
        EXPECT_EQ(caseLog.countContaining(L"One of \"install\" or \"uninstall\" should follow --quiet"),
                  c.errorReported ? 1 : 0)
            << shown;
        EXPECT_FALSE(exists(folderOf(PluginFormat::VST3) / "Alpha.vst3")) << shown;
        EXPECT_EQ(exists(folderOf(PluginFormat::Core) / "Anvilbase.core"), c.enginePresent) << shown;
    }
}

TEST_F(UnattendedInstallerTest, CatalogueThatDoesNotLoadEndsTheRunBeforeTheModeIsRead) {
    fs::remove(cache / "index.json");
    // The mode is wrong too, so the missing mode message below proves that the catalogue is loaded
    // first.
    const Outcome outcome = run({L"--quiet", L"bogus"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errorReported);
    EXPECT_EQ(log.countContaining(L"Could not load plugin information."), 1);
    EXPECT_EQ(log.countContaining(L"should follow --quiet"), 0);
}

TEST_F(UnattendedInstallerTest, MissingEngineIsFatalAfterTheFirstListedPlugin) {
    // 131072 is 2 << 16, version 2.0.0, matching the package names. The list has no core entry, so
    // Alpha is installed, the engine is then not found, and Beta is never reached.
    writeIndex(R"({"releases": [{"version": "131072", "date": "1650000000", "notes": "n", "plugins": [
        {"id": "alpha", "displayName": "Alpha Synth", "fileName": "Alpha", "packageMac": "Alpha-2.0.0.zip",
         "formats": ["vst3"]},
        {"id": "beta", "displayName": "Beta Delay", "fileName": "Beta", "packageMac": "Beta-2.0.0.zip",
         "formats": ["vst3"]}]}]})");
    const Outcome outcome = run({L"--quiet", L"install", L"--plugins", L"alpha,beta"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(log.countContaining(L"Could not find Anvilbase in plugin repository."), 1);
    EXPECT_TRUE(exists(folderOf(PluginFormat::VST3) / "Alpha.vst3"));
    EXPECT_FALSE(exists(folderOf(PluginFormat::VST3) / "Beta.vst3"));
}

// The run ends with one warning that names the products that failed apart from those it never came
// to; a run that did everything says nothing of the kind.
TEST_F(UnattendedInstallerTest, TheClosingWarningTellsFailedProductsFromThoseNotTried) {
    const std::string withoutEngine = R"({"releases": [{"version": "131072", "date": "1650000000",
        "notes": "n", "plugins": [
        {"id": "alpha", "displayName": "Alpha Synth", "fileName": "Alpha", "packageMac": "Alpha-2.0.0.zip",
         "formats": ["vst3"]},
        {"id": "beta", "displayName": "Beta Delay", "fileName": "Beta", "packageMac": "Beta-2.0.0.zip",
         "formats": ["vst3"]}]}]})";
    struct Case {
        const char* what;
        Arguments arguments;
        bool hideBeta;
        bool dropEngine;
        std::wstring closing;  // empty: no closing warning
    };
    const Case cases[] = {
        {"everything done", {L"--quiet", L"install", L"--plugins", L"alpha,beta"}, false, false, L""},
        {"a failed product, the others still tried",
         {L"--quiet", L"install", L"--plugins", L"beta,alpha"},
         true,
         false,
         L"Could not install: Beta Delay."},
        {"a fatal report stops the run",
         {L"--quiet", L"install", L"--plugins", L"alpha,beta"},
         false,
         true,
         L"Not tried after a failure: Beta Delay."},
        {"removals that failed",
         {L"--quiet", L"uninstall", L"--plugins", L"alpha,beta", L"--auPath", L"/"},
         false,
         false,
         L"Could not uninstall: Alpha Synth, Beta Delay."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetSystemFolders();
        // Restores the catalogue as well as the packages, undoing both kinds of damage an earlier
        // case may have done.
        FixtureCatalogue::writeCacheFiles(cache);
        if (c.hideBeta)
            fs::remove(cache / "Beta-2.0.0.zip");
        if (c.dropEngine)
            writeIndex(withoutEngine);
        // The second argument is the mode. An uninstall needs something to remove, and this
        // install runs before the capture starts so that its messages are not counted.
        if (c.arguments[1] == L"uninstall") {
            ASSERT_EQ(run({L"--quiet", L"install", L"--plugins", L"alpha,beta"}).exitCode, 0);
        }
        const test::LogCapture captured;
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.closing.empty() ? 0 : 1);
        std::vector<std::wstring> closing;
        for (const std::wstring& line : captured.warningTexts()) {
            // The colon tells the closing warning from the report of a single product, "Could not
            // install Beta Delay.", which is logged as well and must not be collected.
            if (line.starts_with(L"Could not install: ") || line.starts_with(L"Could not uninstall: ") ||
                line.starts_with(L"Not tried"))
                closing.push_back(line);
        }
        // Comparing the whole list also fails on a second closing warning, or on one in a run that
        // did everything.
        EXPECT_EQ(closing, c.closing.empty() ? std::vector<std::wstring>{} : std::vector{c.closing});
    }
}

TEST_F(UnattendedInstallerTest, CatalogueOfPreviewsOnlyIsAnExceptionForTheRunSequence) {
    // The one release is a preview, 196608 being 3 << 16 or 3.0.0, so no usable release is left.
    writeIndex(R"({"releases": [{"version": "196608", "date": "1700000000", "notes": "n", "preview": "true",
        "plugins": [{"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase",
                     "packageMac": "Anvilbase-3.0.0.zip", "formats": ["anvilbase"]}]}]})");
    try {
        run({L"--quiet", L"install", L"--plugins", L"core"});
        // Reached only if run() returns; an exception of an unrelated type is not caught below and
        // fails the test too.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No releases found");
    }
}

TEST_F(UnattendedInstallerTest, SyncWithoutASessionFileFails) {
    const Outcome outcome = run({L"--quiet", L"sync"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errorReported);
    EXPECT_EQ(log.countContaining(L"Failed to load session."), 1);
    EXPECT_EQ(log.countContaining(L"Session file does not exist"), 1);
}

TEST_F(UnattendedInstallerTest, SyncAsksTheServerForTheStoredSession) {
    Session stored;
    stored.id = L"S-42";
    ASSERT_TRUE(stored.save(Paths::get().dataFolder / "session"));
    test::ScriptedHttpServer server;
    // The first request takes the queued answer, later ones fall back to status 500, which gives
    // one sync that works and one that is refused.
    server.enqueue("/data/getSession", test::ScriptedAnswer::ok(R"({"session":{"id":"S-42"}})"));
    server.setFallback("/data/getSession", test::ScriptedAnswer::withStatus(500));

    const Outcome synced = run({L"--quiet", L"sync"}, server.url("/"));
    EXPECT_EQ(synced.exitCode, 0);
    // Checked before the second sync, which would add a request, and before indexing into the
    // list.
    ASSERT_EQ(server.requests("/data/getSession").size(), 1u);
    // The session id comes from the stored file and the affiliate code from run().
    EXPECT_EQ(server.requests("/data/getSession")[0].target,
              "/data/getSession?session_id=S-42&affiliate=aff&quicksync=true");

    const Outcome refused = run({L"--quiet", L"sync"}, server.url("/"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errorReported);
    EXPECT_EQ(log.countContaining(L"Failed to sync session."), 1);
}

}  // namespace
}  // namespace qm

#include "app/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_main.h"
#include "app/installer_locations.h"
#include "app/updater_window_hooks.h"
#include "engine/staged_folder.h"
#include "net/http_system.h"
#include "platform/linux/bundle_info.h"
#include "platform/linux/process_mutex.h"
#include "sdk/src/common/util/clock.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/startup_info.h"
#include "sdk/src/common/util/task_queue.h"
#include "sdk/src/common/util/utf.h"
#include "tests/app/installer_bundle_fixture.h"
#include "tests/engine/immutable_file.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/let_time_pass.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/static_http_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_loop_time.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using RecordedRun = std::vector<std::string>;

constexpr std::int32_t kV1 = 0x010000;
constexpr std::int32_t kV2 = 0x020000;

// Whether a staging left anything in the data folder: its old staging folder or a private folder.
bool stagingLeftIn(const fs::path& data) {
    for (const fs::directory_entry& entry : fs::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        if (isStagingName(name) || name == "installer.staging")
            return true;
    }
    return false;
}

std::uint32_t versionAt(const fs::path& bundle) {
    return BundleInfo::fromBundle(bundle).version;
}

// The services the run sequence has registered when it calls the updater, a data folder open to
// everyone as the run sequence leaves it, a running bundle outside it, and a loopback server.
class UpdaterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::processSandboxRoot();
        QM_REQUIRE_STATIC_SERVER();
        server_.emplace();
        ::chmod(data_.c_str(), 0777);
        paths_.dataFolder = data_;
        paths_.appBundle = running_;
        paths_.serverUrl = utf8ToWide(server_->url("/"));
        ASSERT_TRUE(lock_.acquire(kInstanceLockName));
        lock_.releaseWaiters();
        scope_.add(&lock_);
        scope_.add(&http_);
        scope_.add(&startup_);
    }

    // The running bundle; with a payload, ".payload" beside it holds one cache file.
    void writeRunning(const std::string& version, const test::ScriptOptions& options = {}) {
        test::writeInstallerBundle(running_, version, record_, options);
    }
    void writeInstalled(const fs::path& bundle, const std::string& version,
                        const test::ScriptOptions& options = {}) {
        test::writeInstallerBundle(bundle, version, record_, options);
    }
    // The archive the server offers as "files/Quillmarsh%20Installer.zip".
    fs::path serveArchive(const std::string& version) {
        const fs::path zip = server_->documentRoot() / "files" / "Quillmarsh Installer.zip";
        fs::create_directories(zip.parent_path());
        test::writeInstallerArchive(zip, version, record_);
        ::chmod(zip.c_str(), 0644);
        return zip;
    }

    std::vector<RecordedRun> runs() const { return test::recordedRuns(record_); }
    // What the relaunched copy should have received.
    RecordedRun expectedRun(const std::string& version, std::vector<std::string> extra = {}) const {
        RecordedRun run = {"@" + version};
        run.insert(run.end(), extra.begin(), extra.end());
        for (const std::wstring& argument : startup_.arguments) {
            run.push_back(wideToUtf8(argument));
        }
        run.push_back("--skipUpdate");
        return run;
    }
    // Whether another process now finds the single-instance lock free.
    std::string probeLock() const {
        const test::RunResult result = test::runCommand(
            {test::helperBinaryPath("runtime_probe"), "acquire-lock", wideToUtf8(kInstanceLockName)});
        return result.output;
    }
    std::string lockProbeCommand() const {
        return "'" + test::helperBinaryPath("runtime_probe") + "' acquire-lock '" +
               wideToUtf8(kInstanceLockName) + "'";
    }

    test::TempFolder temp_;
    fs::path data_ = temp_.makeFolder("Library/Application Support/Quillmarsh");
    fs::path running_ = temp_.path() / "Volumes" / "Quillmarsh Installer.app";
    fs::path record_ = temp_.path() / "record.txt";
    InstallerLocations locations_{[this] {
        Paths paths;
        paths.dataFolder = data_;
        return paths;
    }()};
    std::optional<test::StaticHttpServer> server_;
    Paths paths_;
    ProcessMutex lock_;
    HTTPSystem http_{std::wstring(kHttpSystemName)};
    StartupInfo startup_{true, {L"(vq)", L"[install-42]", L"--logInfo"}};
    ContextScope scope_;
    test::LogCapture log_;
};

// RecordedRun from a disk image with no installed copy while the download fails: the running bundle becomes
// the installed copy and is relaunched with "--skipUpdate"; the lock is free for it, and this
// process waits for it to end before the updater answers.
TEST_F(UpdaterTest, CopiesRunningBundleAndRelaunchesItWaitingForIt) {
    const fs::path go = temp_.path() / "go";
    writeRunning("1.0.0",
                 {0, lockProbeCommand() + "; while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done"});
    std::atomic<bool> returned{false};
    std::atomic<bool> childRanBeforeReturn{false};
    std::thread releaser([&] {
        if (test::waitUntil([&] { return fs::exists(record_); })) {
            childRanBeforeReturn = !returned.load();
        }
        std::ofstream(go.string()) << "go";
    });

    const bool result = runUpdater(false, paths_).kind == UpdaterEnd::GoOn;
    returned = true;
    releaser.join();

    EXPECT_FALSE(result);
    EXPECT_TRUE(childRanBeforeReturn);
    EXPECT_EQ(runs(), std::vector<RecordedRun>{expectedRun("1.0.0", {"first"})});
    EXPECT_EQ(versionAt(locations_.installed), static_cast<std::uint32_t>(kV1));
    EXPECT_FALSE(fs::exists(locations_.old));
    // The server has no archive (404): the shared data folder keeps no empty download file.
    EXPECT_FALSE(existsNoFollow(data_ / "installer.update.part"));
    EXPECT_FALSE(lock_.isOwner());
    EXPECT_EQ(log_.countContaining(L"Not launched from quillMarsh folder"), 1);
    EXPECT_EQ(log_.countContaining(L"This version:     65536"), 1);
    EXPECT_EQ(log_.countContaining(L"Existing version: 0"), 1);
    EXPECT_EQ(log_.countContaining(L"Updating installer from this version"), 1);
    EXPECT_EQ(log_.countContaining(L"Web version:"), 0);
    EXPECT_EQ(log_.countContaining(L"Relaunching new version..."), 1);
    // The copy gets the install identifier; the log never shows it.
    EXPECT_EQ(log_.countContaining(L"Launching process (0): "), 1);
    EXPECT_EQ(log_.countContaining(L"[(vq), <redacted>, --logInfo, --skipUpdate]"), 1);
    EXPECT_EQ(log_.countContaining(L"install-42"), 0);
}

// In quiet mode a handover starts nothing and keeps the lock; the files are written all the same.
TEST_F(UpdaterTest, QuietHandoverStartsNothing) {
    writeRunning("1.0.0");
    serveArchive("2.0.0");

    EXPECT_EQ(runUpdater(true, paths_).kind, UpdaterEnd::Stop);

    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(versionAt(locations_.installed), static_cast<std::uint32_t>(kV2));
    EXPECT_TRUE(lock_.isOwner());
    EXPECT_EQ(log_.countContaining(L"Web version:      131072"), 1);
    EXPECT_EQ(log_.countContaining(L"Updating installer from web version"), 1);
    EXPECT_EQ(log_.countContaining(L"Relaunching new version..."), 0);
}

// A newer web archive replaces the installed copy, which is moved aside; the next start removes it
// and, running from the new installed copy with nothing newer on the server, goes on.
TEST_F(UpdaterTest, WebArchiveReplacesInstalledCopyAndOldCopyGoesAtNextStart) {
    writeRunning("1.0.0");
    writeInstalled(locations_.installed, "1.5.0");
    serveArchive("2.0.0");

    EXPECT_EQ(runUpdater(false, paths_).kind, UpdaterEnd::Stop);

    EXPECT_EQ(runs(), std::vector<RecordedRun>{expectedRun("2.0.0")});
    EXPECT_EQ(versionAt(locations_.installed), static_cast<std::uint32_t>(kV2));
    EXPECT_EQ(versionAt(locations_.old), 0x010500u);
    EXPECT_EQ(test::fileMode(locations_.installed / "Contents/MacOS" / test::kFixtureExecutable), 0755u);

    // The relaunched copy's own start.
    paths_.appBundle = locations_.installed;
    EXPECT_EQ(runUpdater(false, paths_).kind, UpdaterEnd::GoOn);
    EXPECT_FALSE(existsNoFollow(locations_.old));
    EXPECT_EQ(log_.countContaining(L"Found old installer, removing..."), 1);
    EXPECT_EQ(log_.countContaining(L"Launched from quillMarsh folder"), 1);
    EXPECT_EQ(log_.countContaining(L"Ignoring web version since it seems older"), 1);
    EXPECT_EQ(runs().size(), 1u);  // nothing more was started
}

// "quillMarsh Installer.app" and "Quillmarsh Installer.app" are two folders here: the copy found is
// the one compared with the running bundle and relaunched when nothing was written.
TEST_F(UpdaterTest, BothInstalledCopyNamesAreFoundComparedAndRelaunched) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy name" : "new name");
        fs::remove_all(locations_.installed);
        fs::remove_all(locations_.legacy);
        fs::remove(record_);
        const fs::path installed = legacy ? locations_.legacy : locations_.installed;
        writeRunning("1.0.0");
        writeInstalled(installed, "1.5.0");

        // RecordedRun from a disk image older than the installed copy: nothing is copied, the copy runs.
        paths_.appBundle = running_;
        EXPECT_EQ(runUpdater(false, paths_).kind, UpdaterEnd::Stop);
        EXPECT_EQ(runs(), std::vector<RecordedRun>{expectedRun("1.5.0")});
        EXPECT_EQ(existsNoFollow(locations_.installed), !legacy);
        EXPECT_FALSE(existsNoFollow(locations_.old));
        ASSERT_TRUE(lock_.acquire(kInstanceLockName));
        lock_.releaseWaiters();

        // RecordedRun from that copy: it is the installed copy and goes on.
        paths_.appBundle = installed;
        EXPECT_EQ(runUpdater(false, paths_).kind, UpdaterEnd::GoOn);
        EXPECT_EQ(runs().size(), 1u);
    }
    EXPECT_EQ(log_.countContaining(L"Launched from quillMarsh folder"), 2);
}

TEST_F(UpdaterTest, LegacyCopyIsReplacedUnderTheNewName) {
    writeRunning("2.0.0");
    writeInstalled(locations_.legacy, "1.0.0");

    EXPECT_EQ(runUpdater(true, paths_).kind, UpdaterEnd::Stop);

    EXPECT_FALSE(existsNoFollow(locations_.legacy));
    EXPECT_EQ(versionAt(locations_.old), static_cast<std::uint32_t>(kV1));
    EXPECT_EQ(versionAt(locations_.installed), static_cast<std::uint32_t>(kV2));
}

// Whatever the new copy comes from, the installed one is moved aside before the new one is put in
// its place, and the log tells it in that order.
TEST_F(UpdaterTest, ReplacementLogsMovingAsideBeforeCopying) {
    struct Case {
        const char* name;
        std::string running;
        std::optional<std::string> archive;
        std::wstring source;
    };
    // Without an archive first: the server then has none to offer.
    const Case cases[] = {
        {"running bundle", "2.0.0", std::nullopt, L"Updating installer from this version"},
        {"web archive", "1.0.0", "3.0.0", L"Updating installer from web version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(locations_.installed);
        writeRunning(c.running);
        writeInstalled(locations_.installed, "1.5.0");
        if (c.archive) {
            serveArchive(*c.archive);
        }
        test::LogCapture log;

        EXPECT_EQ(runUpdater(true, paths_).kind, UpdaterEnd::Stop);

        std::vector<std::wstring> steps;
        for (const std::wstring& text : log.texts()) {
            if (text == c.source || text == L"Moving old version aside..." ||
                text == L"Copying new version...") {
                steps.push_back(text);
            }
        }
        EXPECT_EQ(steps, (std::vector<std::wstring>{c.source, L"Moving old version aside...",
                                                    L"Copying new version..."}));
        EXPECT_EQ(versionAt(locations_.old), 0x010500u);
    }
}

// A launch that fails after the lock was closed for it takes the lock again and goes on.
TEST_F(UpdaterTest, FailedRelaunchGoesOnHoldingTheLock) {
    writeRunning("1.0.0");
    writeInstalled(locations_.installed, "1.5.0");
    ::chmod((locations_.installed / "Contents/MacOS" / test::kFixtureExecutable).c_str(), 0644);

    EXPECT_EQ(runUpdater(false, paths_).kind, UpdaterEnd::GoOn);

    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(lock_.isOwner());
    EXPECT_EQ(probeLock(), "later\n");
    EXPECT_EQ(log_.countContaining(L"Could not relaunch the installer"), 1);
}

// A damaged archive counts as no download: the running bundle's rows decide.
TEST_F(UpdaterTest, DamagedArchiveFallsBackToRunningBundle) {
    writeRunning("1.0.0");
    const fs::path zip = server_->documentRoot() / "files" / "Quillmarsh Installer.zip";
    fs::create_directories(zip.parent_path());
    test::ZipBuilder(zip)
        .file("Contents/Info.plist", test::installerPlist("2.0.0"))
        .file("Contents/MacOS/data", "0123456789-DAMAGED-CONTENT-0123456789", 0755, true)
        .close();
    test::corruptStoredData(zip, "DAMAGED-CONTENT");
    ::chmod(zip.c_str(), 0644);

    EXPECT_EQ(runUpdater(true, paths_).kind, UpdaterEnd::Stop);

    EXPECT_EQ(versionAt(locations_.installed), static_cast<std::uint32_t>(kV1));
    EXPECT_FALSE(stagingLeftIn(paths_.dataFolder));
    EXPECT_EQ(log_.countContaining(L"The installer archive is damaged"), 1);
    EXPECT_EQ(log_.countContaining(L"Updating installer from this version"), 1);
}

// An installed copy that another user put into the shared data folder is never read or started:
// it counts as absent and is replaced by the running bundle.
TEST_F(UpdaterTest, CopyPlantedByAnotherUserIsIgnored) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    writeRunning("1.0.0");
    const fs::path planted = temp_.path() / "planted.app";
    writeInstalled(planted, "9.0.0");
    const test::RunResult copy =
        test::runAsUser({"/bin/cp", "-r", planted.string(), locations_.installed.string()});
    ASSERT_TRUE(copy.exitedWith(0)) << copy.output;

    EXPECT_EQ(runUpdater(false, paths_).kind, UpdaterEnd::Stop);

    EXPECT_EQ(runs(), std::vector<RecordedRun>{expectedRun("1.0.0")});
    EXPECT_EQ(versionAt(locations_.installed), static_cast<std::uint32_t>(kV1));
    EXPECT_EQ(log_.countContaining(L"Existing version: 0"), 1);
    EXPECT_EQ(log_.countContaining(L"is not owned by root or the current user"), 1);
}

// Update files that others could have written are removed before the download, so neither their
// validators (a fresh ".meta" makes the archive count as current) nor the archive are used.
TEST_F(UpdaterTest, UntrustedUpdateFilesAreRemovedBeforeTheDownload) {
    writeRunning("1.0.0");
    writeInstalled(locations_.installed, "1.0.0");
    paths_.appBundle = locations_.installed;
    test::writeInstallerArchive(locations_.update, "9.0.0", record_);
    ::chmod(locations_.update.c_str(), 0666);
    test::writeFileWithMode(locations_.updateMeta, "Mon, 01 Jan 2024 00:00:00 GMT\n\"planted\"\n", 0666);

    EXPECT_EQ(runUpdater(false, paths_).kind, UpdaterEnd::GoOn);

    EXPECT_EQ(versionAt(locations_.installed), static_cast<std::uint32_t>(kV1));
    EXPECT_FALSE(existsNoFollow(locations_.update));
    EXPECT_EQ(log_.countContaining(L"Removing an update file that cannot be trusted: "), 2);
    EXPECT_EQ(log_.countContaining(L"Web version:"), 0);  // the download failed: nothing is served
}

// When the installed copy cannot be moved aside nothing is relaunched and this copy goes on, also
// in quiet mode.
TEST_F(UpdaterTest, FailedSwapGoesOnWithThisCopy) {
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "window");
        writeRunning("2.0.0");
        writeInstalled(locations_.installed, "1.0.0");
        const test::ImmutableFile immutable(locations_.installed);
        if (!immutable.ok()) {
            GTEST_SKIP() << immutable.reason();
        }

        EXPECT_EQ(runUpdater(quiet, paths_).kind, UpdaterEnd::GoOn);

        EXPECT_TRUE(runs().empty());
        EXPECT_EQ(versionAt(locations_.installed), static_cast<std::uint32_t>(kV1));
        EXPECT_FALSE(stagingLeftIn(paths_.dataFolder));
        EXPECT_TRUE(lock_.isOwner());
    }
    EXPECT_EQ(log_.countContaining(L"The installed copy could not be replaced"), 2);
}

// An offline payload: it is deployed into the download cache, nothing is downloaded, and the
// relaunched copy is told to stay offline.
TEST_F(UpdaterTest, PayloadIsDeployedAndRelaunchIsOffline) {
    writeRunning("1.0.0");
    serveArchive("2.0.0");
    test::ZipBuilder(running_.parent_path() / ".payload").file("index.json", "{}").close();

    EXPECT_EQ(runUpdater(false, paths_).kind, UpdaterEnd::Stop);

    RecordedRun expected = expectedRun("1.0.0");
    expected.push_back("--offlineMode");
    EXPECT_EQ(runs(), std::vector<RecordedRun>{expected});
    EXPECT_EQ(test::readFileText(data_ / "cache" / "index.json"), "{}");
    EXPECT_EQ(versionAt(locations_.installed), static_cast<std::uint32_t>(kV1));  // not the web's
    EXPECT_FALSE(existsNoFollow(locations_.update));
    EXPECT_EQ(log_.countContaining(L"Has offline payload, skipping installer update..."), 1);
}

// A payload that cannot be unpacked whole (a folder stands at an entry's name in the cache) ends the
// phase as failed, naming the entry and the reason: no copy is put in place and none is started.
TEST_F(UpdaterTest, PayloadThatCannotBeDeployedWholeFailsAndStartsNothing) {
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        writeRunning("1.0.0");
        test::ZipBuilder(running_.parent_path() / ".payload")
            .file("a.zip", "first")
            .file("index.json", "{}")
            .close();
        const fs::path blocked = data_ / "cache" / "index.json";
        fs::create_directories(blocked);

        test::LogCapture log;
        const UpdaterEnd end = runUpdater(quiet, paths_);

        EXPECT_EQ(end.kind, UpdaterEnd::Failed);
        EXPECT_NE(end.failure.find(L"Could not write 'index.json' to '" + utf8ToWide(blocked.string()) +
                                   L"': Is a directory"),
                  std::wstring::npos)
            << wideToUtf8(end.failure);
        EXPECT_EQ(log.countContaining(end.failure), 1);
        EXPECT_TRUE(runs().empty());
        EXPECT_FALSE(existsNoFollow(locations_.installed));
        EXPECT_EQ(log.countContaining(L"Relaunching"), 0);
        fs::remove_all(data_ / "cache");
    }
}

TEST_F(UpdaterTest, StatusTextFollowsTheCheck) {
    writeRunning("1.0.0");
    writeInstalled(locations_.installed, "1.0.0");
    paths_.appBundle = locations_.installed;
    TaskQueue queue(false, 1000);
    ContextScope queueScope(&queue);
    const boost::shared_ptr<Updater> updater(new Updater(false, paths_));
    EXPECT_EQ(updater->statusText(), L"Unpacking data...");
    EXPECT_FALSE(updater->hasPayload());
    std::vector<std::wstring> announced;
    const auto token = boost::make_shared<const int>(0);
    updater->statusChanged.connect(token, [&](const std::wstring& text) {
        EXPECT_EQ(text, updater->statusText());
        announced.push_back(text);
    });

    queue.start();
    // The check has decided once it lets this process go on (the installed copy is this one).
    ASSERT_TRUE(runEventLoopUntil([&] { return updater->continueRun(); }, std::chrono::seconds(60)));

    EXPECT_EQ(updater->statusText(), L"Checking for updates...");
    EXPECT_EQ(announced, std::vector<std::wstring>{L"Checking for updates..."});
}

// A server that takes the archive request and never answers: once the deadline has passed on the
// loop's (virtual) clock the check goes on as though the download had failed, in quiet mode too, and
// the stalled transfer is cut, so the phase ends without waiting for the server.
TEST_F(UpdaterTest, ACheckPastItsDeadlineGoesOnAsAFailedDownload) {
    test::ScriptedHttpServer stalling;
    test::ScriptedAnswer silent;
    silent.stallBeforeHead = true;
    stalling.setFallback("/files/Quillmarsh%20Installer.zip", silent);
    paths_.serverUrl = utf8ToWide(stalling.url("/"));
    writeInstalled(locations_.installed, "1.0.0");
    paths_.appBundle = locations_.installed;
    // Were the transfer not cut, this low-speed limit would still end its attempts within the test.
    HTTPLimits limits;
    limits.lowSpeedTime = std::chrono::seconds(20);
    HTTPSystem http(std::wstring(kHttpSystemName), limits);
    ContextScope httpScope(&http);

    const test::VirtualLoopTime time;
    TaskQueue queue(false, 1000);
    ContextScope queueScope(&queue);
    const boost::shared_ptr<Updater> updater(new Updater(true, paths_));
    queue.start();
    ASSERT_TRUE(test::waitUntil([&] { return stalling.requestCount() == 1; }));

    runEventLoopUntil([] { return false; }, std::chrono::minutes(10));  // ends when the check stops it

    EXPECT_EQ(time.elapsed(), std::chrono::milliseconds(Updater::kCheckDeadlineMs));
    EXPECT_TRUE(updater->continueRun());  // the "download failed, runs from the installed copy" row
    EXPECT_EQ(log_.countContaining(L"The update check did not end within 60 seconds; going on as though "
                                   L"the download failed"),
              1);
    queue.stop(false);  // waits for the worker, which the cut transfer has freed
    EXPECT_EQ(stalling.requestCount(), 1u);
    EXPECT_FALSE(existsNoFollow(locations_.update));
    EXPECT_FALSE(existsNoFollow(data_ / "installer.update.part"));
}

// The window is asked for when the check still runs one second after it began; not in quiet mode,
// and not when the check ended earlier. The check is held back by a queue that is not started.
class UpdaterWindowTimerTest : public UpdaterTest {
  protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        writeInstalled(locations_.installed, "1.0.0");
        paths_.appBundle = locations_.installed;
        previous_ = setUpdaterWindowHooks({[this](Updater&) { ++opened_; }, [this](Updater&) { ++closed_; }});
    }
    void TearDown() override { setUpdaterWindowHooks(previous_); }

    TaskQueue queue_{false, 1000};
    ContextScope queueScope_{&queue_};
    UpdaterWindowHooks previous_;
    int opened_ = 0;
    int closed_ = 0;
};

TEST_F(UpdaterWindowTimerTest, WindowIsAskedForAfterOneSecond) {
    const test::VirtualLoopTime time;
    const boost::shared_ptr<Updater> updater(new Updater(false, paths_));

    ASSERT_TRUE(runEventLoopUntil([&] { return updater->windowRequested(); }, std::chrono::seconds(10)));
    EXPECT_EQ(time.elapsed(), std::chrono::seconds(1));
    EXPECT_EQ(opened_, 1);

    updater->onCheckDone();
    EXPECT_EQ(closed_, 1);
    EXPECT_TRUE(updater->continueRun());
    updater->closeWindow();
    EXPECT_EQ(closed_, 1);
}

TEST_F(UpdaterWindowTimerTest, AnUpdaterEndingWithItsWindowOpenClosesIt) {
    const test::VirtualLoopTime time;
    const auto before = currentTimeMillis();
    auto updater = boost::shared_ptr<Updater>(new Updater(false, paths_));
    EXPECT_GE(updater->startTime(), before);
    EXPECT_LE(updater->startTime(), currentTimeMillis());
    ASSERT_TRUE(runEventLoopUntil([&] { return updater->windowRequested(); }, std::chrono::seconds(10)));
    EXPECT_EQ(closed_, 0);
    updater.reset();
    EXPECT_EQ(closed_, 1);
}

TEST_F(UpdaterWindowTimerTest, NoWindowInQuietModeOrAfterAnEarlyEnd) {
    const test::VirtualLoopTime time;
    const boost::shared_ptr<Updater> quiet(new Updater(true, paths_));
    const boost::shared_ptr<Updater> early(new Updater(false, paths_));
    runPendingEvents();
    early->onCheckDone();

    test::letTimePass(std::chrono::seconds(5));

    EXPECT_EQ(time.elapsed(), std::chrono::seconds(5));
    EXPECT_FALSE(quiet->windowRequested());
    EXPECT_FALSE(early->windowRequested());
    EXPECT_EQ(opened_, 0);
    EXPECT_EQ(closed_, 0);
}

}  // namespace
}  // namespace qm

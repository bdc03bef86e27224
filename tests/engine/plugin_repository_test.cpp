/*
 * Checks how PluginRepository loads the release catalogue, shares and forgets its reload task,
 * publishes plug-ins and releases, and reports failures. The fixture registers the services the
 * repository looks up and counts its changed event. By default an immediate executor is in force,
 * so reload() has succeeded or failed by the time it returns. Background tests register a
 * BackgroundTaskExecutor in an inner scope, hold the load open with a pending future, and then run
 * the main loop until the task's finished event arrives.
 */
#include "engine/plugin_repository.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/configuration.h"
#include "engine/plugin_reload_task.h"
#include "net/data_loader.h"
#include "sdk/src/common/util/background_task_executor.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/immediate_task_executor.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/engine/fake_data_loader.h"
#include "tests/engine/recording_error_handler.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::FakeFileFuture;
using test::messageOf;

// The numbers the catalogue gives in decimal: 0x010000 is 65536, 0x020000 is 131072 and 0x030000
// is 196608.
constexpr std::uint32_t kV1 = 0x010000;
constexpr std::uint32_t kV2 = 0x020000;
constexpr std::uint32_t kV3 = 0x030000;

// The releases are out of order on purpose of the sorting check: 1.0.0, 3.0.0, then 2.0.0 twice,
// told apart by their notes. The highest is a preview, with the flag given as a string, and lacks
// "core". Dates are in seconds, so 86400 is day 1 and 172800 is day 2.
const char* const kCatalogue = R"({"releases": [
    {"version": 65536, "date": 86400, "notes": "one", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core1.zip",
         "formats": ["anvilbase"]},
        {"id": "synth", "displayName": "Synth", "fileName": "Synth", "packageMac": "synth1.zip",
         "formats": ["au", "vst3"]}]},
    {"version": 196608, "date": 259200, "notes": "three", "preview": "true", "plugins": [
        {"id": "synth", "displayName": "Synth", "fileName": "Synth", "packageMac": "synth3.zip"}]},
    {"version": 131072, "date": 172800, "notes": "two", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core2.zip",
         "formats": ["anvilbase"]},
        {"id": "synth", "displayName": "Synth", "fileName": "Synth", "packageMac": "synth2.zip",
         "free": true}]},
    {"version": 131072, "date": 172801, "notes": "two again"}]})";

class PluginRepositoryTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { test::processSandboxRoot(); }

    void SetUp() override {
        // Clears bundles left by the test before, which the scan during a reload would otherwise
        // count as installed. The data folder is created afterwards so that it exists for the
        // written list.
        fs::remove_all(test::processSandboxRoot().root() / "Library");
        fs::create_directories(dataFolder());
        scope_.add(&configuration_);
        scope_.add<DataLoader>(&loader_);
        scope_.add<ErrorHandler>(&errors_);
        // The default for this fixture: a submitted task runs within submit(). Tests that need a
        // reload in progress put a background executor over it.
        scope_.add<TaskExecutor>(&immediate_);
        repository_.changed.then(owner_.eventToken(), [this] { ++changes_; });
    }

    static fs::path dataFolder() { return test::processSandboxRoot().dataFolder(); }
    static fs::path coreBundle() { return dataFolder() / "Anvilbase.core"; }

    // Runs the main loop until the reload task's finished event has been handled.
    void waitForReload(const boost::shared_ptr<PluginReloadTask>& task) {
        bool ended = false;
        task->finished.then(owner_.eventToken(), [&ended] { ended = true; });
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with its
        // own checks.
        ASSERT_TRUE(runEventLoopUntil([&ended] { return ended; }));
    }

    Configuration configuration_;
    test::FakeDataLoader loader_{FakeFileFuture::withData(kCatalogue)};
    test::RecordingErrorHandler errors_;
    ImmediateTaskExecutor immediate_;
    ContextScope scope_;
    // Declared after scope_, so the repository is destroyed while the services it looks up are
    // still registered.
    PluginRepository repository_;
    // Its tokens tie the handlers to this object. It is destroyed before repository_, so no
    // handler remains that could touch a fixture half taken down.
    EventTokenProvider owner_;
    int changes_ = 0;
};

TEST_F(PluginRepositoryTest, ReloadPublishesTheCatalogueOnce) {
    const auto task = repository_.reload();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(changes_, 1);
    EXPECT_TRUE(errors_.fatal.empty());

    const auto calls = loader_.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The repository asks for the index with one call that accepts a stale copy;
    // AStaleCachedIndexIsMarkedAsServedFromTheCache covers what follows from that.
    EXPECT_EQ(calls[0].urlPath, L"files/releases/index.json");
    EXPECT_EQ(calls[0].cachePath, L"index.json");
    EXPECT_TRUE(calls[0].allowStaleCopy);
    EXPECT_FALSE(calls[0].reuse);

    // Release 3.0.0 lists only "synth", yet "core" is published as well: plug-ins are gathered
    // from more than the highest release.
    ASSERT_EQ(repository_.plugins().size(), 2u);
    EXPECT_EQ(repository_.find(L"synth"), repository_.plugins()[1]);
    // Lookup goes by the id and heeds case. "Synth" is the display name, not the id.
    EXPECT_FALSE(repository_.find(L"Synth"));
    std::vector<std::wstring> notes;
    for (const Release& release : repository_.releases()) {
        notes.push_back(utf8ToWide(release.notes.str()));
    }
    // Sorted by version from high to low; the two releases with version 131072 keep the order they
    // have in the index.
    EXPECT_EQ(notes, (std::vector<std::wstring>{L"three", L"two", L"two again", L"one"}));
    EXPECT_FALSE(repository_.servedFromCache());
    EXPECT_EQ(repository_.installedCoreVersion(), 0u);

    // A catalogue that loaded is never loaded again.
    EXPECT_EQ(repository_.reload(), task);
    // The second reload() gave back the finished task, so neither a new event nor a new fetch may
    // follow.
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(loader_.calls().size(), 1u);
}

TEST_F(PluginRepositoryTest, LatestReleaseSkipsPreviewsAndFindReleaseNamesMissingOnes) {
    // The inner handler checks the message and throws again, because EXPECT_THROW needs the
    // exception to leave the statement in order to check its type. Nothing has been loaded yet, so
    // there is no release to return.
    EXPECT_THROW(
        try { (void)repository_.latestRelease(); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "No releases found");
            throw;
        },
        std::runtime_error);
    ASSERT_TRUE(repository_.reload());

    // Of the two releases 2.0.0 the first in the index.
    EXPECT_EQ(repository_.latestRelease().notes, "two");
    EXPECT_EQ(repository_.findRelease(kV2).notes, "two");
    EXPECT_EQ(repository_.findRelease(kV3).notes, "three");
    EXPECT_TRUE(repository_.findRelease(kV3).preview);
    // A date of 86400 seconds is one whole day, so day is 1.
    EXPECT_EQ(repository_.findRelease(kV1).day, 1);
    // 0x010001 lies between 1.0.0 and 2.0.0 and is in no release. Only an exact match counts; the
    // nearest lower version is not taken instead.
    EXPECT_THROW(
        try { (void)repository_.findRelease(0x010001); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unable to find release in PluginRepository");
            throw;
        },
        std::runtime_error);
}

TEST_F(PluginRepositoryTest, OnlyPreviewsMeanNoLatestRelease) {
    // The string "1" also marks a preview. Such a release does not count as the latest but can
    // still be found by its number.
    loader_.answerWith(FakeFileFuture::withData(
        R"({"releases": [{"version": 1, "date": 0, "notes": "", "preview": "1"}]})"));
    ASSERT_TRUE(repository_.reload());
    EXPECT_THROW((void)repository_.latestRelease(), std::runtime_error);
    EXPECT_EQ(repository_.findRelease(1).version, 1u);
}

TEST_F(PluginRepositoryTest, FollowsTheInstalledEngine) {
    // Written before the reload, because the reload is what scans for installed bundles.
    test::writeBundle(coreBundle(), "1.0.0");
    ASSERT_TRUE(repository_.reload());
    EXPECT_EQ(repository_.installedCoreVersion(), kV1);

    test::writeBundle(coreBundle(), "2.0.0");
    // The repository learns of the new engine through the rescan of its "core" plug-in; writing
    // the bundle alone does not change installedCoreVersion().
    repository_.find(L"core")->rescanInstalled();
    EXPECT_EQ(repository_.installedCoreVersion(), kV2);

    fs::remove_all(coreBundle());
    repository_.find(L"core")->rescanInstalled();
    EXPECT_EQ(repository_.installedCoreVersion(), 0u);
    EXPECT_EQ(changes_, 1);  // the engine's changes are not announced
}

// How a download of the index fails: the message, a detail, and the transfer's own error as cause.
Error downloadFailure() {
    Error error(L"Download failed for file '/c/index.json', and no local copy is available.",
                {{L"Error", L"Connection refused"}});
    // The error number is set on the cause and not on the outer error, so it is found only by
    // walking down the chain of causes.
    error.setCause(Error(L"Request failed.", {{L"URL", L"http://127.0.0.1:1/files/releases/index.json"}})
                       .setErrorNumber(ECONNREFUSED));
    return error;
}

TEST_F(PluginRepositoryTest, ReportsAFailedReloadAsFatalAndFetchesAgainNextTime) {
    struct Case {
        const char* name;
        // Kept in the case so that the loop can compare the reported cause with the error this
        // very future ended with.
        boost::shared_ptr<FakeFileFuture> future;
        std::wstring taskMessage;
    };
    // The cases fall into two groups. In the first the loader itself fails or is cancelled, and a
    // cancelled load has no message. In the second the load ends as Done and the content is at
    // fault: broken JSON, a missing member, or an empty list.
    const Case cases[] = {
        {"download failed",
         FakeFileFuture::ended(
             {TaskState::Failed, TaskState::Failed, "", Error(L"Could not reach the server."), {}}),
         L"Could not reach the server."},
        {"download cancelled",
         FakeFileFuture::ended({TaskState::Cancelled, TaskState::Cancelled, "", {}, {}}), L""},
        // The loader's own errors name the file and the cause: they reach the user as they are, with
        // their details, causes and error numbers, never replaced by a text of the catalogue's.
        {"download failed with a detail and a cause",
         FakeFileFuture::ended(
             {TaskState::Failed, TaskState::Failed, "", downloadFailure(), "/c/index.json"}),
         L"Download failed for file '/c/index.json', and no local copy is available."},
        {"the cached index cannot be read",
         FakeFileFuture::ended(
             {TaskState::Failed, TaskState::Failed, "",
              Error(L"Error reading file '/c/index.json': [5] Input/output error").setErrorNumber(EIO),
              "/c/index.json"}),
         L"Error reading file '/c/index.json': [5] Input/output error"},
        {"not JSON",
         FakeFileFuture::ended({TaskState::Done, TaskState::Done, "{\"releases\": [", {}, "/c/index.json"}),
         L"Could not read the release index '/c/index.json': <unspecified file>(1): expected value"},
        {"release without notes",
         FakeFileFuture::ended({TaskState::Done,
                                TaskState::Done,
                                R"({"releases": [{"version": 1, "date": 0}]})",
                                {},
                                "/c/index.json"}),
         L"Could not read the release index '/c/index.json': No such node (notes)"},
        {"no releases", FakeFileFuture::withData(R"({"releases": []})"),
         L"Could not load release information."},
    };
    // Counts over the whole loop because the loader keeps its calls. Each failed reload is
    // forgotten, so each round must add exactly one fetch.
    std::size_t fetches = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler is shared by the rounds; without this the next round would find two fatal
        // errors instead of one.
        errors_.fatal.clear();
        loader_.answerWith(c.future);
        test::LogCapture log;

        // Under the immediate executor the failure has been reported when reload returns.
        EXPECT_FALSE(repository_.reload());
        EXPECT_EQ(loader_.calls().size(), ++fetches);
        ASSERT_EQ(errors_.fatal.size(), 1u);
        const Error& fatal = errors_.fatal.front();
        // The report has two layers: a fixed headline from the repository, and the task's own
        // error as its cause.
        EXPECT_EQ(messageOf(fatal), L"Could not load plugin information.");
        ASSERT_TRUE(fatal.cause);
        EXPECT_EQ(messageOf(*fatal.cause), c.taskMessage);
        // Where the load was cancelled or ended as Done, the future has no error to compare with.
        if (c.future->state() == TaskState::Failed) {
            EXPECT_EQ(wideToUtf8(fatal.cause->describe()), wideToUtf8(c.future->error().describe()));
            EXPECT_EQ(fatal.cause->chainErrorNumber(), c.future->error().chainErrorNumber());
        }
        // The ErrorHandler logs the report; the task does not log it a second time.
        if (!c.taskMessage.empty()) {
            // Checked only for a message with text, as an empty one would be found in any line.
            EXPECT_EQ(log.countContaining(c.taskMessage), 0);
        }
        EXPECT_EQ(changes_, 0);
        EXPECT_TRUE(repository_.plugins().empty());
        EXPECT_TRUE(repository_.releases().empty());
    }

    // The same repository recovers once the loader gives a good catalogue. changes_ reaches 1
    // here, so the failures before it announced nothing.
    loader_.answerWith(FakeFileFuture::withData(kCatalogue));
    const auto task = repository_.reload();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_EQ(loader_.calls().size(), fetches + 1);
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(repository_.plugins().size(), 2u);
}

TEST_F(PluginRepositoryTest, AStaleCachedIndexIsMarkedAsServedFromTheCache) {
    // The future ends as Done with data although its download failed. That combination means an
    // older copy was used, and the repository must say so.
    loader_.answerWith(FakeFileFuture::ended({TaskState::Done, TaskState::Failed, kCatalogue, {}, {}}));
    ASSERT_TRUE(repository_.reload());
    EXPECT_TRUE(repository_.servedFromCache());
    EXPECT_EQ(repository_.plugins().size(), 2u);
}

TEST_F(PluginRepositoryTest, InTheBackgroundTheResultArrivesOnTheMainThread) {
    BackgroundTaskExecutor background;
    // Takes the place of immediate_ until the test ends. It is declared after the executor and so
    // withdrawn before the executor is destroyed.
    ContextScope inForce(static_cast<TaskExecutor*>(&background));
    const auto future = FakeFileFuture::pending({TaskState::Done, TaskState::Done, kCatalogue, {}, {}});
    loader_.answerWith(future);

    const auto task = repository_.reload();
    ASSERT_TRUE(task);
    EXPECT_EQ(repository_.reload(), task);  // still loading: the same task
    // The load is still held open by the pending future, so nothing can have been announced yet.
    EXPECT_EQ(changes_, 0);
    future->finish();
    waitForReload(task);
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(repository_.plugins().size(), 2u);
    // Two calls of reload() shared one task and therefore one fetch.
    EXPECT_EQ(loader_.calls().size(), 1u);
}

TEST_F(PluginRepositoryTest, AFailureInTheBackgroundIsReportedFatalAndNonFatal) {
    BackgroundTaskExecutor background;
    ContextScope inForce(static_cast<TaskExecutor*>(&background));
    // An object where the list of releases belongs ends with the same message as an empty list.
    loader_.answerWith(FakeFileFuture::withData(R"({"releases": {}})"));
    const auto task = repository_.reload();
    // Unlike under the immediate executor, reload() returns a task here, since the failure is not
    // yet known.
    ASSERT_TRUE(task);
    waitForReload(task);
    // The finished event alone is not enough to wait for: the executor must also have let go of
    // the task before both reports are checked.
    ASSERT_TRUE(runEventLoopUntil([&background] { return background.pendingTasks().empty(); }));
    ASSERT_EQ(errors_.fatal.size(), 1u);
    // The repository's headline goes out as fatal, while the task's own error arrives separately
    // as non-fatal.
    EXPECT_EQ(messageOf(errors_.fatal[0]), L"Could not load plugin information.");
    ASSERT_EQ(errors_.nonFatal.size(), 1u);
    EXPECT_EQ(messageOf(errors_.nonFatal[0]), L"Could not load release information.");
    EXPECT_NE(repository_.reload(), task);  // forgotten: a new load
}

TEST_F(PluginRepositoryTest, ARepositoryGoneBeforeItsReloadEndsHearsNothing) {
    BackgroundTaskExecutor background;
    ContextScope inForce(static_cast<TaskExecutor*>(&background));
    const auto future = FakeFileFuture::pending({TaskState::Done, TaskState::Done, kCatalogue, {}, {}});
    loader_.answerWith(future);
    // Held by pointer so that the test can destroy it in the middle of a reload.
    auto repository = std::make_unique<PluginRepository>();
    int changes = 0;
    repository->changed.then(owner_.eventToken(), [&changes] { ++changes; });
    const auto task = repository->reload();
    // The local task pointer keeps the task alive past this point, so it can still end and fire
    // its finished event.
    repository.reset();

    future->finish();
    waitForReload(task);
    EXPECT_EQ(task->state(), TaskState::Done);
    // The task ended as Done, but with the repository gone nobody may announce the change,
    // although owner_ and its handler still exist.
    EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace qm

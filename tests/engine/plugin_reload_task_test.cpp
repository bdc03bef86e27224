/*
 * Runs PluginReloadTask against catalogues from memory or disk and checks what comes out:
 * plug-ins, releases, the list written back, the cache flag and the error. The fixture registers a
 * configuration and a fake loader through a ContextScope; a test changes the input by registering
 * another object in an inner scope or by giving the fake another future. The task is driven step
 * by step with execute(), to its end with runToCompletion(), or through a PluginRepository on a
 * background executor. Files live in a sandbox shared by the process, whose Library folder is
 * removed before each test.
 */
#include "engine/plugin_reload_task.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "engine/plugin_index_file.h"
#include "engine/plugin_repository.h"
#include "engine/release_index.h"
#include "net/data_loader.h"
#include "net/offline_data_loader.h"
#include "net/offline_file_future.h"
#include "sdk/src/common/util/background_task_executor.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/engine/fake_data_loader.h"
#include "tests/engine/recording_error_handler.h"
#include "tests/engine/tree_digest.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::FakeFileFuture;
using test::messageOf;

// The versions are packed numbers: 65536 is 0x010000 (1.0.0) and 131072 is 0x020000 (2.0.0). The
// higher release is also the preview and the only one with "drum", so a result with two plug-ins,
// or one naming s2.zip, shows that this release was used.
const char* const kCatalogue = R"({"releases": [
    {"version": 65536, "date": 0, "notes": "one", "plugins": [
        {"id": "synth", "displayName": "Synth", "fileName": "Synth", "packageMac": "s1.zip", "formats": ["au"]}]},
    {"version": 131072, "date": 0, "notes": "two", "preview": true, "plugins": [
        {"id": "synth", "displayName": "Synth", "fileName": "Synth", "packageMac": "s2.zip", "free": true,
         "formats": ["au", "vst3"]},
        {"id": "drum", "displayName": "Drum", "fileName": "Drum", "packageMac": "d2.zip", "formats": ["vst3"]}]}
    ]})";

class PluginReloadTaskTest : public testing::Test {
  protected:
    // googletest calls this before it constructs the first fixture, so the sandbox root has been
    // set up before configuration_ and the other members are built.
    static void SetUpTestSuite() { test::processSandboxRoot(); }

    void SetUp() override {
        // Removal comes first: bundles and lists left by the test before would otherwise be found
        // by the rescan, and a data folder below Library would be deleted again if it were made
        // earlier.
        fs::remove_all(test::processSandboxRoot().root() / "Library");
        fs::create_directories(test::processSandboxRoot().dataFolder());
        scope_.add(&configuration_);
        scope_.add<DataLoader>(&loader_);
    }

    // Returns a reference into configuration_, valid while its table is not resized. A missing row
    // throws, which fails the test at once instead of letting it go on with a wrong path.
    const InstallLocation& row(PluginFormat format) const {
        for (const InstallLocation& location : configuration_.locations) {
            if (location.format == format) {
                return location;
            }
        }
        throw std::logic_error("no such row");
    }

    Configuration configuration_;
    test::FakeDataLoader loader_{FakeFileFuture::withData(kCatalogue)};
    // Declared last and so destroyed first: the registrations end while the configuration and the
    // loader they point to still exist.
    ContextScope scope_;
};

// The task is created but not run. Cached is the starting value, and a run clears it only when the
// index came from the server, as the next test shows.
TEST_F(PluginReloadTaskTest, StartsAsServedFromTheCacheAndReportsNothingOfItsProgress) {
    const auto task = PluginReloadTask::create();
    EXPECT_TRUE(task->servedFromCache());
    EXPECT_EQ(task->progress(), 0.0F);
    EXPECT_EQ(task->statusText(), L"");
}

// Only an AU bundle of Synth is on disk, so after the run Synth reports 0x010000 and Drum, with no
// bundle, reports 0. The written list is compared byte for byte: members keep the order they have
// in the catalogue, the JSON value true comes back as the string "true", and a newline ends the
// file.
TEST_F(PluginReloadTaskTest, WritesBackThePluginListOfTheHighestReleaseAndRescansEveryPlugin) {
    test::writeBundle(bundlePath(row(PluginFormat::AU), L"Synth"), "1.0.0");
    const auto task = PluginReloadTask::create();
    task->runToCompletion();
    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_FALSE(task->servedFromCache());
    ASSERT_EQ(task->plugins().size(), 2u);
    EXPECT_EQ(task->plugins()[0]->installedVersion(), 0x010000u);
    EXPECT_EQ(task->plugins()[1]->installedVersion(), 0u);
    EXPECT_EQ(task->releases().size(), 2u);

    // The preview's list: it has the highest version.
    EXPECT_EQ(test::readFileText(pluginIndexPath()),
              R"({"plugins":[{"id":"synth","displayName":"Synth","fileName":"Synth","packageMac":"s2.zip",)"
              R"("free":"true","formats":["au","vst3"]},{"id":"drum","displayName":"Drum","fileName":"Drum",)"
              R"("packageMac":"d2.zip","formats":["vst3"]}]})"
              "\n");
    // Read and write permission for owner, group and others; a list created with narrower bits
    // fails here.
    EXPECT_EQ(test::fileMode(pluginIndexPath()), 0666u);
}

// Offline every read counts as a finished download, yet the index never came from the server: the
// front end must not take it as a sign that the server answers.
TEST_F(PluginReloadTaskTest, AnIndexFromAnOfflineLoaderIsServedFromTheCache) {
    const test::TempFolder folder;
    folder.writeFile("cache/index.json", kCatalogue);
    OfflineDataLoader offline(folder.path() / "cache");
    // The cast registers the object as a DataLoader, the type under which the fixture registered
    // loader_, so this one is used while the scope lives. Both serve the same catalogue, so the
    // plug-in count cannot tell them apart; the cache flag does.
    ContextScope inForce(static_cast<DataLoader*>(&offline));
    const auto task = PluginReloadTask::create();
    task->runToCompletion();
    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(task->plugins().size(), 2u);
    EXPECT_TRUE(task->servedFromCache());
}

// With 0 as the highest version there is no release whose list would be written, but the plug-in
// itself is still published and the task still ends as Done.
TEST_F(PluginReloadTaskTest, LeavesThePluginListAloneWhenEveryVersionIsZero) {
    const fs::path written = pluginIndexPath();
    {
        // The inner block closes the stream, so "old" is on disk before the task runs.
        std::ofstream old(written.string());
        old << "old";
    }
    loader_.answerWith(FakeFileFuture::withData(R"({"releases": [{"version": 0, "date": 0, "notes": "",
        "plugins": [{"id": "a", "displayName": "A", "fileName": "A", "packageMac": "a.zip"}]}]})"));
    const auto task = PluginReloadTask::create();
    task->runToCompletion();
    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(task->plugins().size(), 1u);
    EXPECT_EQ(test::readFileText(written), "old");
}

TEST_F(PluginReloadTaskTest, APluginListThatCannotBeWrittenFailsTheReload) {
    // A folder, and not an empty one, now stands where the list belongs, so a file cannot be put
    // in its place. The catalogue itself loads well; the failure to write is enough to leave
    // plugins() empty.
    fs::create_directories(pluginIndexPath() / "occupied");
    const auto task = PluginReloadTask::create();
    task->runToCompletion();
    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(task->error()),
              L"Could not replace '" + pluginIndexPath().wstring() + L"': Is a directory");
    EXPECT_TRUE(task->plugins().empty());
}

TEST_F(PluginReloadTaskTest, WaitsForTheIndexWithoutLoadingTwice) {
    // The future stays unfinished until finish() is called and then ends as Done with the
    // catalogue as its data.
    const auto future = FakeFileFuture::pending({TaskState::Done, TaskState::Done, kCatalogue, {}, {}});
    loader_.answerWith(future);
    const auto task = PluginReloadTask::create();
    // The first call asks the loader for the index, the second finds it still loading and must not
    // ask again, and the third, after finish(), uses the result. Hence three calls of execute()
    // but one call of the loader.
    task->execute();
    task->execute();
    EXPECT_EQ(task->state(), TaskState::Running);
    future->finish();
    task->execute();
    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_EQ(loader_.calls().size(), 1u);
}

TEST_F(PluginReloadTaskTest, ReadsTheLoadedCatalogueWhereItLiesAndRefusesOneOverTheCap) {
    // The loader's padding is what the reader needs to read its buffer in place.
    EXPECT_GE(kFileDataPadding, ReleaseIndex::kReadPadding);

    test::TempFolder folder;
    const fs::path file = folder.writeFile("index.json", kCatalogue);
    // The future is executed before it is handed over, so the task meets a load that has already
    // ended.
    auto future = OfflineFileFuture::create(file);
    future->execute();
    loader_.answerWith(future);
    auto task = PluginReloadTask::create();
    task->runToCompletion();
    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(task->plugins().size(), 2u);

    // Growing the file to one byte over the cap needs no real content, because the size alone
    // decides the refusal. An ended future keeps its result and an ended task its state, so both
    // are created anew below.
    fs::resize_file(file, kMaxFileDataSize + 1);
    future = OfflineFileFuture::create(file);
    future->execute();
    loader_.answerWith(future);
    task = PluginReloadTask::create();
    task->runToCompletion();
    EXPECT_EQ(task->state(), TaskState::Failed);
    const std::wstring refusal = L"Error reading file '" + file.wstring() + L"': [27] File too large";
    // describe() holds more than this sentence, so the test searches for it instead of comparing
    // the whole text.
    EXPECT_NE(task->error().describe().find(refusal), std::wstring::npos) << task->error().describe();
    EXPECT_TRUE(task->plugins().empty());
}

// A catalogue that cannot be loaded says what failed and why, in the user's message itself and with the
// system's error number: a folder where the cached index should be, an index over the cap, a data folder
// too full for the plug-in list.
TEST_F(PluginReloadTaskTest, ACatalogueThatCannotBeLoadedNamesItsCauseWithTheErrorNumber) {
    // The cache folder gets its name at run time, so each case builds both its files and its
    // expected message from the path it is given.
    struct Case {
        const char* what;
        std::function<void(const fs::path& cache)> prepare;
        std::function<std::wstring(const fs::path& cache)> message;
        int number;
    };
    // The first two cases fail while reading the index and carry the number in brackets in the
    // text. The third reads a good index and fails later, on writing the list; its text has no
    // number, so only chainErrorNumber() shows it.
    const Case cases[] = {
        {"a folder at the cached index",
         [](const fs::path& cache) { fs::create_directories(cache / "index.json"); },
         [](const fs::path& cache) {
             return L"Error reading file '" + (cache / "index.json").wstring() + L"': [21] Is a directory";
         },
         EISDIR},
        {"a cached index over the cap",
         [](const fs::path& cache) {
             // The temporary stream is destroyed at the end of this statement, which flushes and
             // closes the file before the next line resizes it.
             std::ofstream((cache / "index.json").string()) << kCatalogue;
             fs::resize_file(cache / "index.json", kMaxFileDataSize + 1);
         },
         [](const fs::path& cache) {
             return L"Error reading file '" + (cache / "index.json").wstring() + L"': [27] File too large";
         },
         EFBIG},
        {"a full data folder",
         [](const fs::path& cache) { std::ofstream((cache / "index.json").string()) << kCatalogue; },
         [](const fs::path&) {
             return L"Could not write '" + pluginIndexPath().wstring() + L"': No space left on device";
         },
         ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempFolder folder;
        const fs::path cache = folder.makeFolder("cache");
        c.prepare(cache);
        // Filled only for the ENOSPC case. It is declared before the loader and the task, so the
        // small file system outlives both.
        std::optional<test::SmallFileSystem> full;
        if (c.number == ENOSPC) {
            full.emplace(pluginIndexPath().parent_path(), 64 << 10);
            ASSERT_TRUE(full->mounted()) << full->problem();
            std::ofstream filler((pluginIndexPath().parent_path() / "filler").string(), std::ios::binary);
            const std::string block(4096, 'x');
            // The flush pushes each block out of the stream's buffer, so the loop sees the write
            // that no longer fits. With 64 << 10 = 65536 bytes, at most 16 blocks of 4096 fit.
            while (filler.write(block.data(), block.size()) && filler.flush()) {
            }
        }
        OfflineDataLoader offline(cache);
        ContextScope inForce(static_cast<DataLoader*>(&offline));
        const auto task = PluginReloadTask::create();
        task->runToCompletion();

        EXPECT_EQ(task->state(), TaskState::Failed);
        // Compares the complete list of entries: one message and no further details.
        EXPECT_EQ(task->error().entries, (Error::Entries{{L"Message", c.message(cache)}}));
        EXPECT_EQ(task->error().chainErrorNumber(), c.number);
        EXPECT_TRUE(task->plugins().empty());
    }
}

// The configuration screen may replace the registered configuration while a reload runs in the
// background; the reload keeps looking at the table it was made with.
TEST_F(PluginReloadTaskTest, FindsInstalledBundlesWithTheConfigurationTakenWhenItWasMade) {
    test::RecordingErrorHandler errors;
    BackgroundTaskExecutor background;
    // The scope is declared after the two objects it registers and is therefore left before they
    // are destroyed.
    ContextScope services(static_cast<ErrorHandler*>(&errors), static_cast<TaskExecutor*>(&background));
    test::writeBundle(bundlePath(row(PluginFormat::AU), L"Synth"), "1.0.0");
    // An unfinished load holds the reload in the middle, which leaves time to swap the
    // configuration before the bundles are searched.
    const auto future = FakeFileFuture::pending({TaskState::Done, TaskState::Done, kCatalogue, {}, {}});
    loader_.answerWith(future);

    PluginRepository repository;
    const auto task = repository.reload();
    ASSERT_TRUE(task);

    Configuration replaced = configuration_;
    replaced.setLocationPath(PluginFormat::AU, {});
    // Registers a copy without an AU path over the fixture's configuration. finish() must come
    // after this, or the reload could end before the swap and the test would prove nothing.
    ContextScope edited(&replaced);
    future->finish();

    EventTokenProvider owner;
    bool ended = false;
    // Connecting after finish() is still in time, since the end of a background task is announced
    // from the main loop, which first runs in the next statement.
    task->finished.then(owner.eventToken(), [&ended] { ended = true; });
    ASSERT_TRUE(runEventLoopUntil([&ended] { return ended; }));
    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    const auto synth = repository.find(L"synth");
    ASSERT_TRUE(synth);
    EXPECT_EQ(synth->installedVersion(), 0x010000u);
    EXPECT_EQ(synth->installedFormats(), (std::set<PluginFormat>{PluginFormat::AU}));

    // A rescan on the main thread reads the configuration in force.
    synth->rescanInstalled();
    // The bundle is still on disk; it is the empty AU path of the replaced configuration that
    // takes the version from 0x010000 to 0.
    EXPECT_EQ(synth->installedVersion(), 0u);
}

}  // namespace
}  // namespace qm

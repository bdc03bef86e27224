/*
 * Checks what a Plugin does with its catalogue entries and the bundles on disk: which version and
 * formats it counts as installed, how it fits the installed engine, which tasks it creates to
 * install, move or uninstall itself, and when it rescans. The fixture loads a catalogue through a
 * real PluginRepository, takes the "synth" plug-in from it and records its two events. Tests then
 * write or remove bundles, edit the location table in place and call the plug-in. The executor in
 * force decides the timing: tasks run at once, wait for the main loop, or are merely recorded.
 */
#include "engine/plugin.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/pointer_cast.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/command_client.h"
#include "engine/configuration.h"
#include "engine/dependency_installation_task.h"
#include "engine/plugin_installation_task.h"
#include "engine/plugin_repository.h"
#include "engine/plugin_uninstallation_task.h"
#include "engine/preset_installation_task.h"
#include "net/data_loader.h"
#include "net/offline_data_loader.h"
#include "sdk/src/common/util/background_task_executor.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/immediate_task_executor.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/engine/fake_data_loader.h"
#include "tests/engine/recording_error_handler.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/probe_task.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

// One byte each for the minor and patch parts below the major one: 1.2.0 is 0x010200. The values
// match 65536, 131072 and 196608 in the catalogue.
constexpr std::uint32_t kV1 = 0x010000;
constexpr std::uint32_t kV2 = 0x020000;
constexpr std::uint32_t kV3 = 0x030000;

// Each release differs in what the tests need. In 1.0.0 "synth" has presets, three formats and
// three dependencies, of which "libMissing" has no package. In 2.0.0 it has no presets, no
// dependencies and no "vst2". In 3.0.0 it is absent. One package name writes its accented letter
// as a JSON escape and another as a plain character, so both ways of reading it are covered.
const char* const kCatalogue = R"({"releases": [
    {"version": 65536, "date": 0, "notes": "one",
     "dependencies": {"libA": "a.zip", "libB": "b.zip"},
     "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core1.zip",
         "formats": ["anvilbase"]},
        {"id": "synth", "displayName": "Synth", "fileName": "Synth", "packageMac": "synth\u00e91.zip",
         "packagePresets": "synth-présets1.zip", "dependencies": ["libA", "libMissing", "libB"],
         "formats": ["au", "vst2", "vst3"]},
        {"id": "strings", "displayName": "Strings", "fileName": "Strings", "packageMac": "strings1.zip",
         "formats": ["bank"]}]},
    {"version": 131072, "date": 0, "notes": "two", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core2.zip",
         "formats": ["anvilbase"]},
        {"id": "synth", "displayName": "Synth", "fileName": "Synth", "packageMac": "synth2.zip",
         "formats": ["au", "vst3"]},
        {"id": "strings", "displayName": "Strings", "fileName": "Strings", "packageMac": "strings2.zip",
         "formats": ["bank"]}]},
    {"version": 196608, "date": 0, "notes": "three", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core3.zip",
         "formats": ["anvilbase"]}]}]})";

class PluginTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { test::processSandboxRoot(); }

    void SetUp() override {
        fs::remove_all(test::processSandboxRoot().root() / "Library");
        fs::create_directories(test::processSandboxRoot().dataFolder());
        scope_.add(&configuration_);
        scope_.add<DataLoader>(&catalogueLoader_);
        scope_.add<ErrorHandler>(&errors_);
        scope_.add<TaskExecutor>(&immediate_);
        scope_.add(&commandClient_);
        scope_.add(&repository_);
        // Under the immediate executor the catalogue is loaded when this returns, so find() works
        // on the next line. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(repository_.reload());
        synth_ = repository_.find(L"synth");
        ASSERT_TRUE(synth_);
        // Connected after the reload, so the scan done while loading does not appear in changes_.
        synth_->installedChanged.connect(
            owner_.eventToken(), [this](Plugin& plugin) { changes_.push_back(plugin.installedFormats()); });
        synth_->taskListChanged.then(owner_.eventToken(), [this] { ++taskListChanges_; });
    }

    // Gives write access to the table in configuration_. That object is registered by pointer, so
    // an edit made through this reference is what the plug-in sees at its next scan or task
    // creation.
    InstallLocation& row(PluginFormat format) {
        for (InstallLocation& location : configuration_.locations) {
            if (location.format == format) {
                return location;
            }
        }
        throw std::logic_error("no such row");
    }

    // Follows the row as it is now: after a test changes the folder of a row, the result changes
    // with it.
    fs::path synthBundle(PluginFormat format) { return bundlePath(row(format), L"Synth"); }
    // The same search on a table passed in, for edits that are described before they are applied
    // to configuration_.
    static InstallLocation& rowIn(Configuration& configuration, PluginFormat format) {
        for (InstallLocation& location : configuration.locations) {
            if (location.format == format)
                return location;
        }
        throw std::logic_error("no such row");
    }

    Configuration configuration_;
    test::FakeDataLoader catalogueLoader_{test::FakeFileFuture::withData(kCatalogue)};
    test::RecordingErrorHandler errors_;
    ImmediateTaskExecutor immediate_;
    CommandClient commandClient_;
    PluginRepository repository_;
    // Declared after the objects it registers, the repository included, so the registrations end
    // before those objects do.
    ContextScope scope_;
    boost::shared_ptr<Plugin> synth_;
    EventTokenProvider owner_;
    // One element for each installedChanged event, holding the formats at that moment. The tests
    // read both the number of rescans and their order from it.
    std::vector<std::set<PluginFormat>> changes_;
    int taskListChanges_ = 0;
};

TEST(PluginEntryTest, RequiresIdNameAndASafeFileName) {
    const auto entry = [](const std::string& json) {
        std::istringstream in(json);
        pt::ptree tree;
        pt::read_json(in, tree);
        return tree;
    };
    EXPECT_EQ(Plugin(entry(R"({"id": "a", "displayName": "A", "fileName": "A B"})")).fileName(), L"A B");
    // The first three entries each lack one required member. The other three have a file name that
    // is not a single path component: ".." and "x/y" lead to another folder, and an empty name
    // denotes no file.
    for (const std::string json :
         {R"({"displayName": "A", "fileName": "A"})", R"({"id": "a", "fileName": "A"})",
          R"({"id": "a", "displayName": "A"})", R"({"id": "a", "displayName": "A", "fileName": ".."})",
          R"({"id": "a", "displayName": "A", "fileName": "x/y"})",
          R"({"id": "a", "displayName": "A", "fileName": ""})"}) {
        EXPECT_THROW(Plugin{entry(json)}, std::runtime_error) << json;
    }
}

TEST_F(PluginTest, RescanFindsTheLowestVersionOverTheEnabledLocationsItOffers) {
    struct Bundle {
        PluginFormat format;
        std::optional<std::string> version;  // none: a bundle without Info.plist
    };
    struct Case {
        const char* name;
        std::vector<Bundle> bundles;
        std::uint32_t version;
        std::set<PluginFormat> formats;
    };
    // For AU 1.2.3 and VST3 1.2.0 the result is the lower of 0x010203 and 0x010200. A bundle whose
    // version cannot be read counts as 1, which is below 2.0.0 (0x020000) and so wins, but is not
    // 0, so the plug-in still counts as installed. The last two cases leave a bundle where the
    // scan must not look: VST2 is switched off in the table, and AAX is not among the plug-in's
    // formats.
    const Case cases[] = {
        {"nothing installed", {}, 0, {}},
        {"lowest over formats",
         {{PluginFormat::AU, "1.2.3"}, {PluginFormat::VST3, "1.2.0"}},
         0x010200,
         {PluginFormat::VST3, PluginFormat::AU}},
        {"unreadable version counts as 1",
         {{PluginFormat::AU, std::nullopt}, {PluginFormat::VST3, "2.0.0"}},
         1,
         {PluginFormat::VST3, PluginFormat::AU}},
        {"disabled location not seen", {{PluginFormat::VST2, "1.0.0"}}, 0, {}},
        {"location not offered not seen", {{PluginFormat::AAX, "1.0.0"}}, 0, {}},
    };
    row(PluginFormat::AAX).enabled = true;  // enabled, but the plug-in offers no "aax"
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bundles of the case before would otherwise still be found and could lower this case's
        // version.
        fs::remove_all(test::processSandboxRoot().root() / "Library" / "Audio");
        fs::remove_all(test::processSandboxRoot().root() / "Library" / "Application Support" / "Avid");
        for (const Bundle& bundle : c.bundles) {
            test::writeBundle(synthBundle(bundle.format), bundle.version);
        }
        // Drops the events of earlier rounds, so that the count below belongs to this one rescan.
        changes_.clear();
        synth_->rescanInstalled();
        EXPECT_EQ(synth_->installedVersion(), c.version);
        EXPECT_EQ(synth_->installedFormats(), c.formats);
        EXPECT_EQ(synth_->isInstalled(), c.version != 0);
        EXPECT_EQ(changes_.size(), 1u);  // also when nothing changed
    }
}

TEST_F(PluginTest, AContentBankIsInstalledAtItsLatestVersionWhateverItsBundleSays) {
    const auto bank = repository_.find(L"strings");
    ASSERT_TRUE(bank);
    // Release 3.0.0 does not contain "strings", so its latest version is 2.0.0 and not the highest
    // version in the catalogue.
    EXPECT_EQ(bank->latestVersion(), kV2);
    // Only the presence of the bundle matters for a bank: the 9.9.9 written here must not show up
    // as the installed version.
    test::writeBundle(bundlePath(row(PluginFormat::Bank), L"Strings"), "9.9.9");
    bank->rescanInstalled();
    EXPECT_EQ(bank->installedVersion(), kV2);
    EXPECT_EQ(bank->installedFormats(), (std::set<PluginFormat>{PluginFormat::Bank}));
}

TEST_F(PluginTest, CompatibilityWithTheInstalledEngine) {
    struct Case {
        bool pluginInstalled;
        std::optional<std::string> core;  // the engine's version, none: not installed
        bool canInstall;
        bool incompatible;
    };
    // The plug-in can be installed only in rows where it is not installed yet. The rows with
    // engine 3.0.0 are the incompatible ones, because that release has no "synth"; this holds
    // whether or not the plug-in is on disk. With no engine at all nothing is incompatible.
    const Case cases[] = {
        {false, std::nullopt, true, false}, {false, "2.0.0", true, false}, {false, "3.0.0", false, true},
        {true, std::nullopt, false, false}, {true, "1.0.0", false, false}, {true, "3.0.0", false, true},
    };
    const auto core = repository_.find(L"core");
    ASSERT_TRUE(core);
    const fs::path coreBundle = bundlePath(row(PluginFormat::Core), L"Anvilbase");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pluginInstalled) + " " + c.core.value_or("none"));
        fs::remove_all(coreBundle);
        fs::remove_all(synthBundle(PluginFormat::AU));
        if (c.core) {
            test::writeBundle(coreBundle, c.core);
        }
        if (c.pluginInstalled) {
            test::writeBundle(synthBundle(PluginFormat::AU), "2.0.0");
        }
        // Both answers rest on what the last scans found, not on the disk itself, so the engine
        // and the plug-in must be rescanned before the checks.
        core->rescanInstalled();
        synth_->rescanInstalled();
        EXPECT_EQ(synth_->canInstallWithInstalledCore(), c.canInstall);
        EXPECT_EQ(synth_->isIncompatibleWithInstalledCore(), c.incompatible);
    }
}

TEST_F(PluginTest, InstallTasksComeAsPresetsThenLocationsInTableOrderThenDependencies) {
    struct Case {
        const char* name;
        bool vst2;
        bool au;
        std::vector<PluginFormat> locations;
    };
    const Case cases[] = {
        {"default table", false, true, {PluginFormat::AU, PluginFormat::VST3}},
        {"VST2 instead of AU", true, false, {PluginFormat::VST2, PluginFormat::VST3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Edits the registered table in place; createInstallTasks() reads it when called.
        row(PluginFormat::VST2).enabled = c.vst2;
        row(PluginFormat::AU).enabled = c.au;
        test::LogCapture log;
        const auto tasks = synth_->createInstallTasks(kV1);
        // A dependency without a package is logged once and left out, and the other tasks are
        // still created.
        EXPECT_EQ(log.countContaining(L"URL not found for dependency: libMissing"), 1);

        // One task for the presets, one for each location and two for the dependencies that have a
        // package: 1 + 2 + 2 = 5 in both cases.
        ASSERT_EQ(tasks.size(), 1 + c.locations.size() + 2);
        const auto presets = boost::dynamic_pointer_cast<PresetInstallationTask>(tasks.front());
        ASSERT_TRUE(presets);
        EXPECT_EQ(presets->presetsPackageFile(), L"synth-pr\u00e9sets1.zip");
        EXPECT_EQ(presets->presetsFolder(), factoryPresetsFolder(Paths::get(), L"synth"));
        for (std::size_t i = 0; i < c.locations.size(); ++i) {
            // The presets task sits at index 0, so location i is at 1 + i.
            const auto install = boost::dynamic_pointer_cast<PluginInstallationTask>(tasks[1 + i]);
            ASSERT_TRUE(install);
            EXPECT_EQ(install->location().format, c.locations[i]);
            EXPECT_EQ(install->packageFile(), L"synth\u00e91.zip");
            EXPECT_EQ(install->fileName(), L"Synth");
        }
        std::vector<std::wstring> dependencies;
        // With two locations the dependencies start at index 3.
        for (std::size_t i = 1 + c.locations.size(); i < tasks.size(); ++i) {
            const auto dependency = boost::dynamic_pointer_cast<DependencyInstallationTask>(tasks[i]);
            ASSERT_TRUE(dependency);
            dependencies.push_back(dependency->name() + L"=" + dependency->packageFile());
        }
        // They keep the order of the plug-in's own list, libA, libMissing, libB, with the middle
        // one dropped.
        EXPECT_EQ(dependencies, (std::vector<std::wstring>{L"libA=a.zip", L"libB=b.zip"}));
        EXPECT_FALSE(synth_->hasPendingTasks());  // nothing was submitted
    }
    // Release 2 has no presets and no dependencies.
    const auto tasks = synth_->createInstallTasks(kV2);
    // The loop left AU switched off and VST2 switched on. Release 2.0.0 offers "au" and "vst3" but
    // not "vst2", so VST3 is the only location that remains.
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(boost::dynamic_pointer_cast<PluginInstallationTask>(tasks.front()));
}

// Only changed places move; a product whose bundle would have no new place stays whole.
TEST_F(PluginTest, AMoveInstallsTheNewPlacesThenDropsTheOldOnesAfterThem) {
    // Keeps submitted tasks without running them. They never end, so the test can read their kind,
    // location and prerequisites, and nothing on disk changes.
    class Recording final : public TaskExecutor {
      public:
        void submit(boost::shared_ptr<InstallerTask> task) override { tasks.push_back(std::move(task)); }
        void stop() override {}
        const std::vector<boost::shared_ptr<InstallerTask>>& pendingTasks() const override { return tasks; }
        float progress() const override { return 0; }
        std::vector<boost::shared_ptr<InstallerTask>> tasks;
    };
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        std::uint32_t release;
        std::function<void(Configuration&)> edit;
        // No value means that move() refused and submitted nothing; an empty list means that it
        // agreed but had nothing to do.
        std::optional<Lines> moved;
    };
    const fs::path elsewhere = test::processSandboxRoot().root() / "Elsewhere";
    // The number after "after" counts the tasks a removal waits for. When AU moves, its removal
    // waits for the one new install; when AU is only switched off, there is no install and the
    // count is 0. VST3 stays the same in each case, so it must not appear in the lines.
    const Case cases[] = {
        {"AU moved", kV2, [&](Configuration& c) { rowIn(c, PluginFormat::AU).folder = elsewhere; },
         Lines{"install AU Elsewhere", "uninstall AU Components after 1"}},
        {"AU switched off", kV2, [](Configuration& c) { rowIn(c, PluginFormat::AU).enabled = false; },
         Lines{"uninstall AU Components after 0"}},
        {"VST2 switched on, which release 2 lacks", kV2,
         [](Configuration& c) { rowIn(c, PluginFormat::VST2).enabled = true; }, Lines{}},
        {"AU moved at a release without the product", kV3,
         [&](Configuration& c) { rowIn(c, PluginFormat::AU).folder = elsewhere; }, std::nullopt},
    };
    test::writeBundle(synthBundle(PluginFormat::AU), "2.0.0");
    test::writeBundle(synthBundle(PluginFormat::VST3), "2.0.0");
    synth_->rescanInstalled();
    // A copy of the table as it was when the bundles were written. It serves as the old side of
    // each move and resets the table before each case.
    const Configuration from = configuration_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigns to the registered object instead of registering another one, so the plug-in
        // finds the edited table as the new side of the move.
        configuration_ = from;
        c.edit(configuration_);
        Recording recording;
        ContextScope inForce(static_cast<TaskExecutor*>(&recording));
        // Recorded tasks never end, so the plug-in keeps tracking those of earlier cases. The
        // first case leaves 2, the second therefore goes from 2 to 3, and only the difference
        // belongs to the case.
        const std::size_t tracked = synth_->pendingTasks().size();
        const auto tasks = synth_->move(c.release, from);
        ASSERT_EQ(tasks.has_value(), c.moved.has_value());
        Lines lines;
        for (const auto& task : recording.tasks) {
            // Turns each task into a line of text in the order of submission, so one comparison
            // covers kind, place, order and number of prerequisites.
            if (const auto install = boost::dynamic_pointer_cast<PluginInstallationTask>(task)) {
                lines.push_back("install " + wideToUtf8(install->location().displayName) + " " +
                                install->location().folder.filename().string());
            } else if (const auto removal = boost::dynamic_pointer_cast<PluginUninstallationTask>(task)) {
                lines.push_back("uninstall " + wideToUtf8(removal->location().displayName) + " " +
                                removal->location().folder.filename().string() + " after " +
                                std::to_string(removal->prerequisites().size()));
            }
        }
        EXPECT_EQ(lines, c.moved.value_or(Lines{}));
        EXPECT_EQ(synth_->pendingTasks().size() - tracked, recording.tasks.size());
        // The tasks returned are as many as those submitted; a refused move counts as 0.
        EXPECT_EQ(tasks ? tasks->size() : 0u, recording.tasks.size());
    }
}

TEST_F(PluginTest, InstallOfAnUnknownReleaseThrowsBeforeAnythingIsSubmitted) {
    BackgroundTaskExecutor background;
    // Under the background executor a submitted task would stay visible in pendingTasks(), while
    // the immediate one would have run it already.
    ContextScope inForce(static_cast<TaskExecutor*>(&background));
    EXPECT_THROW(
        try { synth_->install(0x010001); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unable to find release in PluginRepository");
            throw;
        },
        std::runtime_error);
    EXPECT_TRUE(background.pendingTasks().empty());
    EXPECT_FALSE(synth_->hasPendingTasks());
    EXPECT_EQ(taskListChanges_, 0);
}

TEST_F(PluginTest, AReleaseWithoutThePluginMakesNoTasksButAnnouncesTheList) {
    EXPECT_TRUE(synth_->createInstallTasks(kV3).empty());
    synth_->install(kV3);
    // The list is announced once for each call of install(), even when the call adds no task.
    // Without a task there is no end that could set off a rescan, so changes_ stays empty.
    EXPECT_EQ(taskListChanges_, 1);
    EXPECT_FALSE(synth_->hasPendingTasks());
    EXPECT_TRUE(changes_.empty());
}

// Under the background executor a batch is rescanned once, after its last task, even when several
// tasks are handed back to the main thread together.
TEST_F(PluginTest, OverlappingBatchesRescanOnceAfterTheLastTask) {
    test::writeBundle(synthBundle(PluginFormat::AU), "2.0.0");
    test::writeBundle(synthBundle(PluginFormat::VST3), "2.0.0");
    synth_->rescanInstalled();
    ASSERT_EQ(synth_->installedVersion(), kV2);
    // Removes the event of the rescan above, so that only the one after the batches is counted.
    changes_.clear();

    BackgroundTaskExecutor background;
    ContextScope inForce(static_cast<TaskExecutor*>(&background));
    // The gate keeps the worker busy with the blocker, so the uninstall tasks of both calls queue
    // up behind it. If a check fails before set_value(), the promise is destroyed before the
    // executor, which also makes the future ready and frees the worker.
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    const boost::shared_ptr<test::ProbeTask> blocker(new test::ProbeTask([gate](test::ProbeTask&) {
        gate.wait();
        return TaskState::Done;
    }));
    background.submit(blocker);

    // Nothing has been removed yet when the second call comes, so both calls find the AU and the
    // VST3 bundle: two batches of two tasks, four in all.
    synth_->uninstall();
    synth_->uninstall();
    EXPECT_EQ(taskListChanges_, 2);
    ASSERT_EQ(synth_->pendingTasks().size(), 4u);
    for (const auto& task : synth_->pendingTasks()) {
        EXPECT_TRUE(boost::dynamic_pointer_cast<PluginUninstallationTask>(task));
    }

    open.set_value();
    // A copy, because the plug-in drops tasks from its own list as they are handed back, and their
    // final states are checked after that.
    const std::vector<boost::shared_ptr<PluginTask>> batch = synth_->pendingTasks();
    // Every task ends on the worker before the main loop hands any of them back.
    ASSERT_TRUE(test::waitUntil([&batch] {
        return std::all_of(batch.begin(), batch.end(),
                           [](const auto& task) { return isEndState(task->state()); });
    }));
    // The tasks have ended, but the main loop has not run, so the plug-in still counts them as
    // pending.
    EXPECT_TRUE(synth_->hasPendingTasks());
    ASSERT_TRUE(runEventLoopUntil([&background] { return background.pendingTasks().empty(); }));

    for (const auto& task : batch) {
        // The second batch finds its bundles already gone and must still end as Done.
        EXPECT_EQ(task->state(), TaskState::Done) << task->error().describe();
    }
    EXPECT_FALSE(synth_->hasPendingTasks());
    // Four tasks in two batches lead to one rescan, made when the last of them has been handed
    // back.
    EXPECT_EQ(changes_.size(), 1u);
    EXPECT_EQ(synth_->installedVersion(), 0u);
    EXPECT_FALSE(fs::exists(synthBundle(PluginFormat::AU)));
    EXPECT_FALSE(fs::exists(synthBundle(PluginFormat::VST3)));
    EXPECT_TRUE(errors_.nonFatal.empty());
}

// Under the immediate executor each task has ended when it is submitted, so the plug-in rescans
// after every task.
TEST_F(PluginTest, InstallUnderTheImmediateExecutorRescansAfterEveryTask) {
    const test::TempFolder cache;
    test::ZipBuilder zip(cache.path() / "synth2.zip");
    // A single package holds the bundles for both locations. Both carry version 2.0.0, so the
    // lowest version after the install is 0x020000.
    zip.file("Synth.component/Contents/Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleShortVersionString</key><string>2.0.0</string></dict></plist>)")
        .file("Synth.vst3/Contents/Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleShortVersionString</key><string>2.0.0</string></dict></plist>)");
    // The archive must be complete on disk before a task opens it, and with the immediate executor
    // that happens inside install().
    zip.close();
    const auto packages = createOfflineDataLoader(cache.path());
    // Covers the fixture's loader, which would answer a request for a package with the catalogue.
    ContextScope offline(static_cast<DataLoader*>(packages.get()));

    synth_->install(kV2);

    EXPECT_EQ(taskListChanges_, 1);
    EXPECT_FALSE(synth_->hasPendingTasks());
    // The tasks follow the table, AU before VST3. The rescan after the first finds AU alone, and
    // the one after the second finds both.
    EXPECT_EQ(changes_, (std::vector<std::set<PluginFormat>>{{PluginFormat::AU},
                                                             {PluginFormat::VST3, PluginFormat::AU}}));
    EXPECT_EQ(synth_->installedVersion(), kV2);
    EXPECT_TRUE(errors_.nonFatal.empty());
}

}  // namespace
}  // namespace qm

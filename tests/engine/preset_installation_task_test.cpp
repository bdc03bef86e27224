#include "engine/preset_installation_task.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sdk/src/common/util/utf.h"
#include "tests/engine/immutable_file.h"
#include "tests/engine/install_task_fixture.h"
#include "tests/engine/refused_elevation.h"
#include "tests/engine/tree_digest.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/folder_chain.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_line_hook.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scoped_umask.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::readFileText;
using test::ZipBuilder;

// Sets HOME (or unsets it) while it lives.
class HomeVariable {
  public:
    explicit HomeVariable(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("HOME")) {
            old_ = old;
        }
        if (value) {
            ::setenv("HOME", value->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    ~HomeVariable() {
        if (old_) {
            ::setenv("HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

  private:
    std::optional<std::string> old_;
};

class PresetInstallationTaskTest : public test::InstallTaskFixture {
  protected:
    void SetUp() override { fs::remove_all(userPresets); }

    boost::shared_ptr<PresetInstallationTask> makeTask(const std::wstring& id = L"foo",
                                                       const std::wstring& displayName = L"Foo Synth",
                                                       const std::wstring& packageFile = L"FooPresets.zip") {
        return boost::shared_ptr<PresetInstallationTask>(
            new PresetInstallationTask(client, id, displayName, packageFile, presetsFolder));
    }

    void writePackage(bool withAuPresets) const {
        ZipBuilder zip(cache / "FooPresets.zip");
        zip.file("Bright.preset", "bright").file("Pads/Warm.preset", "warm");
        if (withAuPresets) {
            zip.file("AUPresets/Bright.aupreset", "au bright")
                .file("AUPresets/Pads/Warm.aupreset", "au warm");
        }
        zip.close();
    }

    void writeOldPresets() const {
        fs::create_directories(presetsFolder);
        std::ofstream((presetsFolder / "old.preset").string()) << "old";
    }

    const fs::path presetsFolder = folder.path() / "data/presets/foo/Factory Presets";
    const fs::path userPresets = test::processSandboxRoot().home() / "Library/Audio/Presets/quillMarsh";
    const fs::path bankFolder = userPresets / "Foo Synth/Factory Banks";
};

TEST_F(PresetInstallationTaskTest, PackageWithoutAuPresetsReplacesThePresetsAndLeavesHomeAlone) {
    writePackage(false);
    writeOldPresets();
    const auto task = makeTask();

    task->execute();
    EXPECT_EQ(task->state(), TaskState::Running);
    ASSERT_EQ(loader.calls().size(), 1u);
    EXPECT_EQ(loader.calls()[0].urlPath, L"files/releases/FooPresets.zip");
    EXPECT_EQ(loader.calls()[0].cachePath, L"FooPresets.zip");
    EXPECT_TRUE(loader.calls()[0].allowStaleCopy);
    EXPECT_FALSE(loader.calls()[0].reuse);
    runFinishingFutures(*task, loader);

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(presetsFolder / "Bright.preset"), "bright");
    EXPECT_EQ(readFileText(presetsFolder / "Pads/Warm.preset"), "warm");
    EXPECT_FALSE(fs::exists(presetsFolder / "old.preset"));
    EXPECT_FALSE(fs::exists(userPresets));
    EXPECT_EQ(task->missingFilesText(), L"");
}

// Another account can put a package of its choice in place of the checked one while the old presets
// are removed: what is unpacked is the file that was checked.
TEST_F(PresetInstallationTaskTest, APackageSwappedAfterItsCheckIsNotWhatGetsUnpacked) {
    writePackage(false);
    writeOldPresets();
    const fs::path replacement = folder.path() / "replacement.zip";
    ZipBuilder(replacement).file("Bright.preset", "replacement").file("planted.preset", "planted").close();
    const auto task = makeTask();
    const test::PackageSwapAtUnzip swap(cache / "FooPresets.zip", replacement);

    runFinishingFutures(*task, loader);

    ASSERT_TRUE(swap.swapped());
    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(presetsFolder / "Bright.preset"), "bright");
    EXPECT_EQ(readFileText(presetsFolder / "Pads/Warm.preset"), "warm");
    EXPECT_FALSE(fs::exists(presetsFolder / "planted.preset"));
}

// Another account planted a chain of folders where the factory presets go, far deeper than the
// open-file limit allows descriptors: the install removes it and ends with the new presets.
TEST_F(PresetInstallationTaskTest, APlantedChainInThePresetsFolderGivesWayToTheNewPresets) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    writePackage(false);
    fs::create_directories(presetsFolder.parent_path());
    test::makeFolderChain(presetsFolder.parent_path(), "Factory Presets", 2000, 0700, test::kUnprivilegedUid);
    struct Cleanup {
        fs::path folder;
        ~Cleanup() { test::removeFolderChain(folder, "Factory Presets"); }
    } cleanup{presetsFolder.parent_path()};
    const auto task = makeTask();
    {
        const test::DescriptorLimit limit(64);
        ASSERT_TRUE(limit.ok());
        runFinishingFutures(*task, loader);
    }

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(presetsFolder / "Bright.preset"), "bright");
    EXPECT_EQ(readFileText(presetsFolder / "Pads/Warm.preset"), "warm");
    EXPECT_FALSE(fs::exists(presetsFolder / "Factory Presets"));
}

// A package with no file at all would leave the presets removed and nothing in their place.
TEST_F(PresetInstallationTaskTest, PackageWithoutFilesLeavesThePresetsAsTheyWere) {
    ZipBuilder(cache / "FooPresets.zip").folder("Pads/").folder("AUPresets/").close();
    writeOldPresets();
    const auto task = makeTask();

    runFinishingFutures(*task, loader);

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(task->error()), L"Could not install factory presets for Foo Synth.");
    EXPECT_EQ(causeMessageOf(task->error()),
              L"The package '" + utf8ToWide((cache / "FooPresets.zip").string()) + L"' holds no files");
    EXPECT_EQ(readFileText(presetsFolder / "old.preset"), "old");
    EXPECT_TRUE(fs::exists(cache / "FooPresets.zip"));
}

// A package that writes no preset (links only) or whose unpack the file system stops (a name longer
// than it takes) leaves the old presets byte for byte and stays cached.
TEST_F(PresetInstallationTaskTest, APackageThatCannotReplaceThePresetsWholeLeavesThemByteForByte) {
    struct Case {
        const char* name;
        std::function<void(ZipBuilder&)> fill;
    };
    const Case cases[] = {
        {"links only", [](ZipBuilder& zip) { zip.link("Bright.preset", "Dark.preset").link("Pads", "."); }},
        {"a name longer than the file system takes",
         [](ZipBuilder& zip) {
             zip.file("Bright.preset", "bright").file("Pads/" + std::string(300, 'n') + ".preset", "w");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipBuilder zip(cache / "FooPresets.zip");
        c.fill(zip);
        zip.close();
        fs::remove_all(presetsFolder.parent_path());
        writeOldPresets();
        const std::string before = test::treeDigest(presetsFolder);
        test::SettableDataLoader ownLoader(cache);
        ContextScope own(static_cast<DataLoader*>(&ownLoader));
        const auto task = makeTask();

        runFinishingFutures(*task, ownLoader);

        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(task->error()), L"Could not install factory presets for Foo Synth.");
        EXPECT_EQ(test::treeDigest(presetsFolder), before);
        EXPECT_EQ(test::namesIn(presetsFolder.parent_path()), std::set<std::string>{"Factory Presets"});
        EXPECT_TRUE(fs::exists(cache / "FooPresets.zip"));
    }
}

TEST_F(PresetInstallationTaskTest, AuPresetsEndInTheUserBankFolder) {
    writePackage(true);
    writeOldPresets();
    fs::create_directories(bankFolder);
    std::ofstream((bankFolder / "earlier.aupreset").string()) << "earlier";
    const auto task = makeTask();

    runFinishingFutures(*task, loader);

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(bankFolder / "Bright.aupreset"), "au bright");
    EXPECT_EQ(readFileText(bankFolder / "Pads/Warm.aupreset"), "au warm");
    EXPECT_FALSE(fs::exists(bankFolder / "earlier.aupreset"));
    EXPECT_FALSE(fs::exists(presetsFolder / "AUPresets"));
    EXPECT_EQ(readFileText(presetsFolder / "Bright.preset"), "bright");
}

// A link among the Audio Unit presets that leads out of them would lead out of the bank folder in
// HOME: the package's presets are refused whole, before anything is touched, and no link is made.
TEST_F(PresetInstallationTaskTest, ALinkLeadingOutOfTheAuPresetsRefusesThePresetsBeforeAnythingIsTouched) {
    ZipBuilder(cache / "FooPresets.zip")
        .file("Bright.preset", "bright")
        .file("AUPresets/Bright.aupreset", "au bright")
        .link("AUPresets/Outside.aupreset", "../Bright.preset")
        .close();
    writeOldPresets();
    fs::create_directories(bankFolder);
    std::ofstream((bankFolder / "earlier.aupreset").string()) << "earlier";
    const std::string before = test::treeDigest(userPresets);
    const auto task = makeTask();

    runFinishingFutures(*task, loader);

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(task->error()), L"Could not install factory presets for Foo Synth.");
    EXPECT_NE(causeMessageOf(task->error()).find(L"AUPresets/Outside.aupreset"), std::wstring::npos)
        << wideToUtf8(task->error().describe());
    EXPECT_EQ(test::treeDigest(userPresets), before);
    EXPECT_EQ(readFileText(presetsFolder / "old.preset"), "old");
}

// What lands in HOME is the user's own: the modes the umask leaves of the archive's (0666 here), as
// a copy gets them, whatever the data folder's copy was given; the folders made on the way too.
TEST_F(PresetInstallationTaskTest, AuPresetsInHomeGetTheModesTheUmaskLeaves) {
    struct Case {
        mode_t umask;
        unsigned folder;
        unsigned file;
    };
    for (const Case& c : {Case{022, 0755, 0644}, Case{077, 0700, 0600}, Case{002, 0775, 0664}}) {
        SCOPED_TRACE(c.umask);
        fs::remove_all(userPresets);
        ZipBuilder(cache / "FooPresets.zip")
            .file("Bright.preset", "bright", 0666)
            .file("AUPresets/Pads/Warm.aupreset", "au warm", 0666)
            .close();
        const test::ScopedUmask umask(c.umask);
        test::SettableDataLoader ownLoader(cache);
        ContextScope own(static_cast<DataLoader*>(&ownLoader));
        const auto task = makeTask();

        runFinishingFutures(*task, ownLoader);

        ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
        for (const fs::path& made :
             {userPresets, userPresets / "Foo Synth", bankFolder, bankFolder / "Pads"}) {
            EXPECT_EQ(test::fileMode(made), c.folder) << made;
        }
        EXPECT_EQ(test::fileMode(bankFolder / "Pads/Warm.aupreset"), c.file);
        EXPECT_EQ(readFileText(bankFolder / "Pads/Warm.aupreset"), "au warm");
    }
}

// Between the unpack into the data folder (which every account can write) and the move into HOME,
// another account adds files, a link to a file only root may read and a folder of its own to the
// unpacked "AUPresets", and puts its own file in place of one unpacked: the bank folder holds what
// the package holds, and nothing of that account's.
TEST_F(PresetInstallationTaskTest, NothingAnotherAccountPutsBesideTheUnpackedPresetsReachesHome) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    writePackage(true);
    const fs::path secret = folder.writeFile("secret", "root only", 0600);
    const fs::path auPresets = presetsFolder / "AUPresets";
    bool planted = false;
    const auto plant = [&] {
        const auto own = [](const fs::path& path) {
            ASSERT_EQ(::lchown(path.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0) << path;
        };
        std::ofstream((auPresets / "Planted.aupreset").string()) << "planted";
        own(auPresets / "Planted.aupreset");
        fs::create_symlink(secret, auPresets / "Secret.aupreset");
        own(auPresets / "Secret.aupreset");
        fs::create_directory(auPresets / "Filler");
        std::ofstream((auPresets / "Filler/More.aupreset").string()) << "more";
        own(auPresets / "Filler/More.aupreset");
        own(auPresets / "Filler");
        fs::remove(auPresets / "Pads/Warm.aupreset");
        std::ofstream((auPresets / "Pads/Warm.aupreset").string()) << "replaced";
        own(auPresets / "Pads/Warm.aupreset");
        planted = true;
    };
    // At the first command after the unpack, whichever it is.
    const test::LogLineHook hook([&](std::wstring_view line) {
        if (!planted && line.find(L"Executing command: ") != std::wstring_view::npos &&
            fs::is_directory(fs::symlink_status(auPresets))) {
            plant();
        }
    });
    const auto task = makeTask();

    runFinishingFutures(*task, loader);

    ASSERT_TRUE(planted);
    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    std::set<std::string> names;
    for (fs::recursive_directory_iterator it(bankFolder), end; it != end; ++it) {
        names.insert(it->path().lexically_relative(bankFolder).string());
        struct stat info {};
        ASSERT_EQ(::lstat(it->path().c_str(), &info), 0);
        EXPECT_NE(info.st_uid, test::kUnprivilegedUid) << it->path();
        EXPECT_FALSE(S_ISLNK(info.st_mode)) << it->path();
    }
    EXPECT_EQ(names, (std::set<std::string>{"Bright.aupreset", "Pads", "Pads/Warm.aupreset"}));
    EXPECT_EQ(readFileText(bankFolder / "Bright.aupreset"), "au bright");
    EXPECT_EQ(readFileText(bankFolder / "Pads/Warm.aupreset"), "au warm");
    EXPECT_FALSE(fs::exists(fs::symlink_status(auPresets)));
    EXPECT_EQ(readFileText(presetsFolder / "Bright.preset"), "bright");
    EXPECT_EQ(readFileText(secret), "root only");
    EXPECT_EQ(test::fileMode(secret), 0600u);
}

// HOME lies in a folder another account can write, and that account links the plug-in's folder below
// it to a folder of root's: the presets fail, naming the link, and nothing behind it is deleted or
// written.
TEST_F(PresetInstallationTaskTest, ALinkOnTheWayFromHomeToTheBankFolderFailsThePresets) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path home = test::processSandboxRoot().root() / fs::unique_path("shared-home-%%%%%%%%");
    fs::create_directory(home);
    fs::permissions(home, fs::all_all);
    struct Cleanup {
        fs::path home;
        ~Cleanup() {
            boost::system::error_code ignored;
            fs::remove_all(home, ignored);
        }
    } cleanup{home};
    const fs::path victim = folder.makeFolder("victim", 0755);
    const fs::path kept = folder.writeFile("victim/Factory Banks/kept.aupreset", "root's", 0600);
    const fs::path banks = home / "Library/Audio/Presets/quillMarsh";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"mkdir", "-p", banks.string()},
          std::vector<std::string>{"ln", "-s", victim.string(), (banks / "Foo Synth").string()}}) {
        const test::RunResult planted = test::runAsUser(command);
        ASSERT_TRUE(planted.exitedWith(0)) << planted.output;
    }
    HomeVariable homeVariable(home.string());
    writePackage(true);
    const auto task = makeTask();

    runFinishingFutures(*task, loader);

    EXPECT_EQ(task->state(), TaskState::Failed);
    const std::wstring text = task->error().describe();
    EXPECT_NE(text.find(L"'" + utf8ToWide((banks / "Foo Synth").string()) + L"' is a symbolic link"),
              std::wstring::npos)
        << wideToUtf8(text);
    EXPECT_EQ(readFileText(kept), "root's");
    EXPECT_FALSE(fs::exists(victim / "Factory Banks/Bright.aupreset"));
}

// The move of the Audio Unit presets stopped by the file system (a file stands where the user's bank
// folder goes): the message says whose presets, the file system's words below it; a name that draws
// nothing is stood in for by the id, though the bank folder keeps the name as written.
TEST_F(PresetInstallationTaskTest, AMoveTheFileSystemStopsNamesThePresets) {
    struct Case {
        std::wstring displayName;
        std::wstring message;
    };
    for (const Case& c : {Case{L"Foo Synth", L"Could not install factory presets for Foo Synth."},
                          Case{L"\u200b", L"Could not install factory presets for foo."}}) {
        writePackage(true);
        fs::remove_all(userPresets);
        fs::create_directories(userPresets);
        std::ofstream((userPresets / wideToUtf8(c.displayName)).string()) << "not a folder";
        const auto task = makeTask(L"foo", c.displayName);

        runFinishingFutures(*task, loader);

        EXPECT_EQ(task->state(), TaskState::Failed) << wideToUtf8(c.displayName);
        EXPECT_EQ(messageOf(task->error()), c.message);
        EXPECT_TRUE(task->error().cause);
        fs::remove_all(userPresets);
    }
}

TEST_F(PresetInstallationTaskTest, StaleCachedPackageIsStillInstalled) {
    writePackage(false);
    const auto task = makeTask();
    task->execute();
    const auto future = loader.onlyFuture();
    ASSERT_TRUE(future);
    future->downloadStateValue = TaskState::Failed;
    future->downloadErrorValue = Error(L"HTTP error code: 500");
    future->finish(TaskState::Done);

    task->execute();

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(presetsFolder / "Bright.preset"), "bright");
}

// A package that fails to load stays where it is; a damaged one leaves the cache, with its ".meta",
// so that the next run downloads it afresh.
TEST_F(PresetInstallationTaskTest, FailuresNameThePresets) {
    struct Case {
        const char* name;
        bool damaged;
        TaskState futureOutcome;
        std::wstring message;
    };
    const std::vector<Case> cases = {
        {"package failed", false, TaskState::Failed, L"Could not load factory presets for Foo Synth."},
        {"package damaged", true, TaskState::Done, L"Could not install factory presets for Foo Synth."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipBuilder(cache / "FooPresets.zip")
            .file("Bright.preset", "bright")
            .file("Damaged.preset", "DAMAGED-PRESET-DATA-DAMAGED-PRESET-DATA", 0644, true)
            .close();
        if (c.damaged) {
            test::corruptStoredData(cache / "FooPresets.zip", "DAMAGED-PRESET-DATA-DAMAGED-PRESET-DATA");
        }
        std::ofstream((cache / "FooPresets.zip.meta").string()) << "\n\"e1\"\n";
        test::SettableDataLoader ownLoader(cache);
        ContextScope own(static_cast<DataLoader*>(&ownLoader));
        test::LogCapture log;
        const auto task = makeTask();

        runFinishingFutures(*task, ownLoader, c.futureOutcome);

        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(task->error()), c.message);
        EXPECT_TRUE(task->error().cause);
        // Logged once, by the ErrorHandler the executor reports the task to.
        EXPECT_EQ(log.countContaining(c.message), 0);
        EXPECT_EQ(fs::exists(cache / "FooPresets.zip"), !c.damaged);
        EXPECT_EQ(fs::exists(cache / "FooPresets.zip.meta"), !c.damaged);
    }
}

// The old presets hold a file nobody may remove: the new presets still take their place whole, and
// the old ones wait beside them, hidden, for the next install to remove them.
TEST_F(PresetInstallationTaskTest, OldPresetsThatCannotBeRemovedAreSwappedOutWithoutMixing) {
    writePackage(false);
    writeOldPresets();
    test::ImmutableFile pinned(presetsFolder / "old.preset");
    if (!pinned.ok()) {
        GTEST_SKIP() << pinned.reason();
    }
    test::RefusedElevation refused;
    test::LogCapture log;
    const auto task = makeTask();

    runFinishingFutures(*task, loader);

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(presetsFolder / "Bright.preset"), "bright");
    EXPECT_FALSE(fs::exists(presetsFolder / "old.preset"));
    EXPECT_EQ(log.countContaining(L"Could not remove '.qm-staging-"), 1);
}

TEST_F(PresetInstallationTaskTest, UnusableNamesOrHomeFailBeforeAnythingIsLoaded) {
    const std::string home = test::processSandboxRoot().home().string();
    struct Case {
        std::wstring id;
        std::wstring displayName;
        std::wstring packageFile;
        std::optional<std::string> home;
        std::wstring cause;
    };
    const std::vector<Case> cases = {
        {L"foo", L"Foo Synth", L"FooPresets.zip", std::nullopt,
         L"The home folder is not known: HOME is not set to an absolute path."},
        {L"foo", L"Foo Synth", L"FooPresets.zip", "relative/home",
         L"The home folder is not known: HOME is not set to an absolute path."},
        {L"foo", L"AC/DC", L"FooPresets.zip", home, L"Invalid plug-in name 'AC/DC': it holds a \"/\"."},
        {L"foo", L"..", L"FooPresets.zip", home, L"Invalid plug-in name '..': it is \"..\"."},
        {L"..", L"Foo Synth", L"FooPresets.zip", home, L"Invalid plug-in id '..': it is \"..\"."},
        {L"foo", L"Foo Synth", L"../FooPresets.zip", home,
         L"Invalid presets package file name '../FooPresets.zip': it holds a \"/\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.cause));
        HomeVariable homeVariable(c.home);
        const auto task = makeTask(c.id, c.displayName, c.packageFile);
        task->execute();
        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(task->error()), L"Could not install factory presets for " + c.displayName + L".");
        EXPECT_EQ(causeMessageOf(task->error()), c.cause);
    }
    EXPECT_TRUE(loader.calls().empty());
}

TEST_F(PresetInstallationTaskTest, ReportsProgressStatusAndMissingPresets) {
    writePackage(false);
    const auto task = makeTask();
    EXPECT_FLOAT_EQ(task->progress(), 0.0F);
    EXPECT_EQ(task->statusText(), L"Installing Foo Synth...");
    EXPECT_EQ(task->missingFilesText(), L"Foo Synth presets are missing.");

    task->execute();
    loader.onlyFuture()->progressValue = 0.5F;
    EXPECT_FLOAT_EQ(task->progress(), 0.45F);
    runFinishingFutures(*task, loader);

    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_EQ(task->missingFilesText(), L"");
}

}  // namespace
}  // namespace qm

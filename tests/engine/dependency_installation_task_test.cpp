/*
 * Runs the dependency task against real zip files in a cache folder and checks what it leaves on
 * disk: the unpacked folder and a marker file holding the package file name. A typical test lays
 * down an earlier install, builds a task, lets it run while the loader's futures are finished for
 * it, then reads the folder, marker, state and error. The earlier state has to be written before
 * the task runs, since marker and folder together decide whether the package is unpacked. The
 * failure tests check that an install that cannot complete either keeps the earlier files and
 * marker or leaves no marker at all.
 */
#include "engine/dependency_installation_task.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/shared_ptr.hpp>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/dependency_paths.h"
#include "engine/staged_folder.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/immutable_file.h"
#include "tests/engine/install_task_fixture.h"
#include "tests/engine/refused_elevation.h"
#include "tests/engine/tree_digest.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::LogCapture;
using test::readFileText;
using test::ZipBuilder;

// Works on one dependency, "Shared", whose package Shared-2.zip is built anew for each test. The
// inherited folder is scratch space, not to be confused with folder_, which is where the
// dependency gets installed.
class DependencyInstallationTaskTest : public test::InstallTaskFixture {
  protected:
    void SetUp() override {
        // The dependencies folder lies under a path that does not belong to the fixture object, so
        // an install left by an earlier test would otherwise decide the outcome of the next.
        fs::remove_all(Paths::get().dataFolder / "dependencies");
        ZipBuilder(cache / "Shared-2.zip").file("lib/shared.dat", "version 2").close();
    }

    // The defaults name the package that SetUp builds. A test that passes another package file has
    // to put that zip into the cache itself, unless the task is meant to fail before it loads.
    boost::shared_ptr<DependencyInstallationTask> makeTask(
        const std::wstring& name = L"Shared", const std::wstring& packageFile = L"Shared-2.zip") {
        return boost::shared_ptr<DependencyInstallationTask>(
            new DependencyInstallationTask(client, name, packageFile));
    }

    // What an earlier install left: the folder with a file of its own, and a marker.
    void writeInstalled(bool withFolder, std::optional<std::string> marker) const {
        // Folder and marker are written independently, so a test can also set up the half-finished
        // states. The file is named earlier.dat because no package here holds that name: whether
        // it survives tells a kept folder from a replaced one.
        if (withFolder) {
            fs::create_directories(folder_ / "lib");
            std::ofstream((folder_ / "lib/earlier.dat").string()) << "version 1";
        }
        // No value means no marker file, while an empty string creates an empty one; the two are
        // separate cases below.
        if (marker) {
            fs::create_directories(marker_.parent_path());
            // Binary mode keeps the bytes as given, which matters for the marker that ends in a
            // line feed.
            std::ofstream(marker_.string(), std::ios::binary) << *marker;
        }
    }

    const fs::path folder_ = dependencyFolder(Paths::get(), L"Shared");
    const fs::path marker_ = dependencyMarkerFile(Paths::get(), L"Shared");
};

TEST_F(DependencyInstallationTaskTest, FreshInstallUnpacksAndWritesTheMarker) {
    const auto task = makeTask();
    runFinishingFutures(*task, loader);

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(folder_ / "lib/shared.dat"), "version 2");
    // Exactly the package file name: no line end, no byte order mark.
    EXPECT_EQ(readFileText(marker_), "Shared-2.zip");
    EXPECT_EQ(task->missingFilesText(), L"");
    // A single load is expected, with the bare file name as cache path and the release folder only
    // in the URL path.
    ASSERT_EQ(loader.calls().size(), 1u);
    EXPECT_EQ(loader.calls()[0].urlPath, L"files/releases/Shared-2.zip");
    EXPECT_EQ(loader.calls()[0].cachePath, L"Shared-2.zip");
    EXPECT_TRUE(loader.calls()[0].allowStaleCopy);
    EXPECT_TRUE(loader.calls()[0].reuse);
}

// The marker has to match the package name byte for byte, and the folder has to exist, for the
// unpack to be skipped. "Shared-2.zip" with one line feed behind it already counts as another
// package.
TEST_F(DependencyInstallationTaskTest, MarkerDecidesWhetherThePackageIsUnpackedAgain) {
    struct Case {
        const char* name;
        bool folder;
        std::optional<std::string> marker;
        bool unpacks;       // the package is unpacked and the marker rewritten
        // False for the marker without a folder as well, since no earlier.dat was written there to
        // survive.
        bool keepsOldFile;  // the earlier folder's own file survives
    };
    const std::vector<Case> cases = {
        {"same package", true, "Shared-2.zip", false, true},
        {"other package", true, "Shared-1.zip", true, false},
        {"empty marker", true, "", true, false},
        {"trailing line end", true, "Shared-2.zip\n", true, false},
        {"folder without marker", true, std::nullopt, true, false},
        {"marker without folder", false, "Shared-1.zip", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Paths::get().dataFolder / "dependencies");
        writeInstalled(c.folder, c.marker);
        // A loader for each case starts with no recorded calls, so the count of 1 below holds for
        // this case alone.
        test::SettableDataLoader ownLoader(cache);
        ContextScope own(static_cast<DataLoader*>(&ownLoader));
        LogCapture log;
        const auto task = makeTask();

        runFinishingFutures(*task, ownLoader);

        ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
        // The package is asked for even when the marker matches.
        EXPECT_EQ(ownLoader.calls().size(), 1u);
        EXPECT_EQ(fs::exists(folder_ / "lib/earlier.dat"), c.keepsOldFile);
        if (c.unpacks) {
            EXPECT_EQ(readFileText(folder_ / "lib/shared.dat"), "version 2");
            EXPECT_EQ(readFileText(marker_), "Shared-2.zip");
            // Nothing is deleted first: the unzip replaces the earlier folder whole.
            EXPECT_EQ(log.countContaining(L"Executing command: [delete"), 0);
        } else {
            EXPECT_EQ(log.countContaining(L"Executing command: "), 0);
            // writeInstalled never creates shared.dat, so its absence shows that the package was
            // not unpacked over the kept folder.
            EXPECT_FALSE(fs::exists(folder_ / "lib/shared.dat"));
        }
    }
}

// The marker names this very package, but what stands at the dependency's name (or the marker) is
// another account's: it is no install of this program's, and the package replaces it whole.
TEST_F(DependencyInstallationTaskTest, WhatAnotherAccountPutAtTheNameIsReplacedWhateverTheMarkerSays) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    // lchown changes a link itself and not its target, which the link case depends on: there the
    // folder behind the link stays root's. The assertion ends only this lambda, not the test.
    const auto own = [](const fs::path& path) {
        ASSERT_EQ(::lchown(path.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0) << path;
    };
    const fs::path elsewhere = folder.path() / "elsewhere";
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const std::vector<Case> cases = {
        {"its folder",
         [&] {
             own(folder_ / "lib/earlier.dat");
             own(folder_ / "lib");
             own(folder_);
         }},
        {"its marker", [&] { own(marker_); }},
        {"its link to a folder of root's",
         [&] {
             // The real folder moves away and a link takes its name, so following the link would
             // still find a complete install with a matching marker.
             fs::rename(folder_, elsewhere);
             fs::create_directory_symlink(elsewhere, folder_);
             own(folder_);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Paths::get().dataFolder / "dependencies");
        fs::remove_all(elsewhere);
        writeInstalled(true, "Shared-2.zip");
        // This file belongs to the other account in each case, also where the folder itself stays
        // root's. It has to be gone afterwards, which shows a replacement and not an unpack on
        // top.
        std::ofstream((folder_ / "saw.wt").string()) << "its own";
        own(folder_ / "saw.wt");
        c.plant();
        test::SettableDataLoader ownLoader(cache);
        ContextScope scoped(static_cast<DataLoader*>(&ownLoader));
        const auto task = makeTask();

        runFinishingFutures(*task, ownLoader);

        // Each case to its end, whatever the one before found.
        [&] {
            ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
            struct stat info {};
            // lstat reports what stands at the name itself. With stat, a link left in place would
            // pass as the folder it points to.
            ASSERT_EQ(::lstat(folder_.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_uid, ::geteuid());
            EXPECT_EQ(test::namesIn(folder_), std::set<std::string>{"lib"});
            ASSERT_EQ(test::namesIn(folder_ / "lib"), std::set<std::string>{"shared.dat"});
            EXPECT_EQ(readFileText(folder_ / "lib/shared.dat"), "version 2");
            EXPECT_EQ(readFileText(marker_), "Shared-2.zip");
        }();
    }
    fs::remove_all(elsewhere);
}

// Another account can put a package of its choice in place of the checked one while the earlier
// files are removed: what is unpacked is the file that was checked.
TEST_F(DependencyInstallationTaskTest, APackageSwappedAfterItsCheckIsNotWhatGetsUnpacked) {
    // The marker names another package, so the task has to unpack; with Shared-2.zip here it would
    // skip the step at which the swap takes place.
    writeInstalled(true, "Shared-1.zip");
    const fs::path replacement = folder.path() / "replacement.zip";
    // The replacement differs in two ways: other content under the same path and an extra file.
    // Either one showing up in the folder gives the swapped package away.
    ZipBuilder(replacement).file("lib/shared.dat", "replacement").file("lib/planted.dat", "planted").close();
    const auto task = makeTask();
    const test::PackageSwapAtUnzip swap(cache / "Shared-2.zip", replacement);

    runFinishingFutures(*task, loader);

    // Without this check the test would also pass if the swap had never taken place.
    ASSERT_TRUE(swap.swapped());
    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(folder_ / "lib/shared.dat"), "version 2");
    EXPECT_FALSE(fs::exists(folder_ / "lib/planted.dat"));
}

// A package with no file at all would leave the earlier files removed and nothing in their place.
TEST_F(DependencyInstallationTaskTest, PackageWithoutFilesLeavesTheEarlierOnesAsTheyWere) {
    // The archive is valid but has a folder entry only, so the refusal comes from the missing
    // files and not from a damaged zip.
    ZipBuilder(cache / "Shared-3.zip").folder("lib/").close();
    writeInstalled(true, "Shared-2.zip");
    const auto task = makeTask(L"Shared", L"Shared-3.zip");

    runFinishingFutures(*task, loader);

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(task->error()), L"Could not install additional files (Shared).");
    EXPECT_EQ(causeMessageOf(task->error()),
              L"The package '" + utf8ToWide((cache / "Shared-3.zip").string()) + L"' holds no files");
    EXPECT_EQ(readFileText(folder_ / "lib/earlier.dat"), "version 1");
    EXPECT_EQ(readFileText(marker_), "Shared-2.zip");
    EXPECT_TRUE(fs::exists(cache / "Shared-3.zip"));
}

// The earlier folder holds a file nobody may remove: the new files still take its place whole, and
// the earlier ones wait beside it, hidden, for the next install to remove them.
TEST_F(DependencyInstallationTaskTest, EarlierFilesThatCannotBeRemovedAreSwappedOutWithoutMixing) {
    writeInstalled(true, "Shared-1.zip");
    // An immutable file cannot be unlinked, but the folders above it can still be renamed; that is
    // how the earlier tree can leave its place. Where the flag cannot be set, the test is skipped
    // with the reason.
    test::ImmutableFile pinned(folder_ / "lib/earlier.dat");
    if (!pinned.ok()) {
        GTEST_SKIP() << pinned.reason();
    }
    test::RefusedElevation refused;
    LogCapture log;
    const auto task = makeTask();

    runFinishingFutures(*task, loader);

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(folder_ / "lib/shared.dat"), "version 2");
    EXPECT_FALSE(fs::exists(folder_ / "lib/earlier.dat"));
    EXPECT_EQ(readFileText(marker_), "Shared-2.zip");
    // The failed removal is logged once and does not fail the task, which has already ended as
    // Done.
    EXPECT_EQ(log.countContaining(L"Could not remove '.qm-staging-"), 1);
}

// A package that writes no file (links only) or whose unpack the file system stops (a name longer than
// it takes) leaves the earlier files and their marker byte for byte and stays cached.
TEST_F(DependencyInstallationTaskTest, APackageThatCannotReplaceTheFilesWholeLeavesThemByteForByte) {
    struct Case {
        const char* name;
        std::function<void(ZipBuilder&)> fill;
    };
    const Case cases[] = {
        {"links only", [](ZipBuilder& zip) { zip.link("lib/shared.dat", "other.dat").link("lib2", "lib"); }},
        {"a name longer than the file system takes",
         [](ZipBuilder& zip) {
             // The 300 letters exceed the 255 that common Linux file systems allow for one name.
             // The entry before it is fine, so a partial unpack would show up as "v3" in
             // shared.dat.
             zip.file("lib/shared.dat", "v3").file("lib/" + std::string(300, 'n'), "long");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipBuilder zip(cache / "Shared-3.zip");
        c.fill(zip);
        zip.close();
        fs::remove_all(Paths::get().dataFolder / "dependencies");
        writeInstalled(true, "Shared-2.zip");
        // Both digests are taken before the task runs, so the comparison covers the marker as well
        // as the folder.
        const std::string before = test::treeDigest(folder_) + test::treeDigest(marker_);
        test::SettableDataLoader ownLoader(cache);
        ContextScope own(static_cast<DataLoader*>(&ownLoader));
        const auto task = makeTask(L"Shared", L"Shared-3.zip");

        runFinishingFutures(*task, ownLoader);

        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(task->error()), L"Could not install additional files (Shared).");
        EXPECT_EQ(test::treeDigest(folder_) + test::treeDigest(marker_), before);
        // The unpack must not leave its staging folder beside the dependency after a failure
        // either.
        for (const std::string& name : test::namesIn(folder_.parent_path()))
            EXPECT_FALSE(isStagingName(name)) << name;
        EXPECT_TRUE(fs::exists(cache / "Shared-3.zip"));
    }
}

TEST_F(DependencyInstallationTaskTest, FailedLoadOrUnzipLeavesNoMarker) {
    ZipBuilder(cache / "Damaged.zip")
        .file("lib/shared.dat", "DAMAGED-LIBRARY-DATA-DAMAGED-LIBRARY-DATA", 0644, true)
        .close();
    // The damage is done after the archive is closed, so the package loads normally and fails only
    // when it is unpacked.
    test::corruptStoredData(cache / "Damaged.zip", "DAMAGED-LIBRARY-DATA-DAMAGED-LIBRARY-DATA");
    struct Case {
        const char* name;
        std::wstring packageFile;
        // How the load itself ends. The damaged package loads as Done, so its error speaks of
        // installing, while a failed load has a message of its own.
        TaskState futureOutcome;
        std::wstring message;
    };
    const std::vector<Case> cases = {
        {"package failed", L"Shared-2.zip", TaskState::Failed, L"Could not load additional files (Shared)."},
        {"package damaged", L"Damaged.zip", TaskState::Done, L"Could not install additional files (Shared)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Paths::get().dataFolder / "dependencies");
        test::SettableDataLoader ownLoader(cache);
        ContextScope own(static_cast<DataLoader*>(&ownLoader));
        LogCapture log;
        const auto task = makeTask(L"Shared", c.packageFile);

        runFinishingFutures(*task, ownLoader, c.futureOutcome);

        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(task->error()), c.message);
        EXPECT_TRUE(task->error().cause);
        EXPECT_EQ(log.countContaining(c.message), 0);  // left to the ErrorHandler
        // symlink_status does not follow links, so a dangling link at the marker's name would be
        // noticed too.
        EXPECT_FALSE(fs::exists(fs::symlink_status(marker_)));
        EXPECT_NE(task->missingFilesText(), L"");
    }
}

TEST_F(DependencyInstallationTaskTest, FailedUnzipRemovesAMarkerLeftWithoutItsFolder) {
    ZipBuilder(cache / "Damaged.zip")
        .file("lib/shared.dat", "DAMAGED-LIBRARY-DATA-DAMAGED-LIBRARY-DATA", 0644, true)
        .close();
    test::corruptStoredData(cache / "Damaged.zip", "DAMAGED-LIBRARY-DATA-DAMAGED-LIBRARY-DATA");
    // The folder was removed by hand; its marker names the package about to fail.
    writeInstalled(false, "Damaged.zip");

    runFinishingFutures(*makeTask(L"Shared", L"Damaged.zip"), loader);

    // Had the marker stayed, any folder appearing at the dependency's name would make the pair
    // look like a finished install of this package.
    EXPECT_FALSE(fs::exists(fs::symlink_status(marker_)));
    // A second try unpacks again instead of trusting what the failed one left.
    test::SettableDataLoader ownLoader(cache);
    ContextScope own(static_cast<DataLoader*>(&ownLoader));
    const auto again = makeTask(L"Shared", L"Damaged.zip");
    runFinishingFutures(*again, ownLoader);
    EXPECT_EQ(again->state(), TaskState::Failed);
    EXPECT_NE(again->missingFilesText(), L"");
}

TEST_F(DependencyInstallationTaskTest, MarkerIsWrittenAnewNotThroughAPlantedLink) {
    const fs::path victim = folder.writeFile("victim.txt", "keep me", 0600);
    fs::create_directories(marker_.parent_path());
    // Writing through this link would overwrite "keep me" with the package name, so the marker has
    // to replace the link itself.
    fs::create_symlink(victim, marker_);
    const auto task = makeTask();

    runFinishingFutures(*task, loader);

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(victim), "keep me");
    // Looked at without following: a link to victim.txt would otherwise count as a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(marker_)));
    EXPECT_EQ(readFileText(marker_), "Shared-2.zip");
    EXPECT_EQ(test::fileMode(marker_), 0666u);
}

TEST_F(DependencyInstallationTaskTest, StatusTextFollowsTheDownload) {
    const auto task = makeTask();
    EXPECT_EQ(task->statusText(), L"Installing additional files...");
    EXPECT_FLOAT_EQ(task->progress(), 0.0F);

    // The first execute() only starts the load and returns with the future still open; the second
    // one, after finish(), does the unpacking.
    task->execute();
    const auto future = loader.onlyFuture();
    ASSERT_TRUE(future);
    EXPECT_EQ(task->statusText(), L"Downloading additional files (0%)");
    future->progressValue = 0.426F;
    // The percentage is rounded and not cut off: 0.426 gives 42.6, shown as 43.
    EXPECT_EQ(task->statusText(), L"Downloading additional files (43%)");
    // The download makes up the first nine tenths of the progress, so 0.426 of it comes to about
    // 0.383 overall.
    EXPECT_FLOAT_EQ(task->progress(), 0.9F * 0.426F);

    future->finish(TaskState::Done);
    EXPECT_EQ(task->statusText(), L"Installing additional files...");
    task->execute();
    EXPECT_EQ(task->state(), TaskState::Done);
}

// The task is asked without being executed, so the answer comes from what is on disk alone.
TEST_F(DependencyInstallationTaskTest, MissingFilesNeedBothFolderAndMarker) {
    struct Case {
        bool folder;
        std::optional<std::string> marker;
        bool missing;
    };
    for (const Case& c : std::vector<Case>{{false, std::nullopt, true},
                                           {true, std::nullopt, true},
                                           {false, "Shared-2.zip", true},
                                           {true, "Shared-2.zip", false}}) {
        SCOPED_TRACE(std::to_string(c.folder) + (c.marker ? " marker" : " no marker"));
        fs::remove_all(Paths::get().dataFolder / "dependencies");
        writeInstalled(c.folder, c.marker);
        EXPECT_EQ(makeTask()->missingFilesText(),
                  c.missing ? L"Some additional files (Shared) are missing." : L"");
    }
}

TEST_F(DependencyInstallationTaskTest, NamesThatAreNotOneComponentFailBeforeLoading) {
    struct Case {
        std::wstring name;
        std::wstring packageFile;
        std::wstring cause;
    };
    const std::vector<Case> cases = {
        {L"..", L"Shared-2.zip", L"Invalid dependency name '..': it is \"..\"."},
        {L"a/b", L"Shared-2.zip", L"Invalid dependency name 'a/b': it holds a \"/\"."},
        {L"Shared", L"", L"Invalid package file name '': it is empty."},
        {L"Shared", L"../../x.zip", L"Invalid package file name '../../x.zip': it holds a \"/\"."},
        {L"Shared.installed", L"Shared-2.zip",
         L"Invalid dependency name 'Shared.installed': it ends with \".installed\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.cause));
        const auto task = makeTask(c.name, c.packageFile);
        // One execute() is enough, because the names are checked before a future exists to wait
        // for.
        task->execute();
        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(task->error()), L"Could not install additional files (" + c.name + L").");
        EXPECT_EQ(causeMessageOf(task->error()), c.cause);
    }
    // Checked once after all cases: no bad name may reach the loader or create a folder, not even
    // the parent of the dependencies.
    EXPECT_TRUE(loader.calls().empty());
    EXPECT_FALSE(fs::exists(Paths::get().dataFolder / "dependencies"));
}

// "x.installed" would unpack into (and first delete) the marker of "x".
TEST_F(DependencyInstallationTaskTest, ANameEndingLikeAMarkerLeavesTheOtherDependencyAlone) {
    writeInstalled(true, "Shared-2.zip");
    const auto task = makeTask(L"Shared.installed");
    task->execute();
    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(task->missingFilesText(), L"Some additional files (Shared.installed) are missing.");
    EXPECT_EQ(readFileText(marker_), "Shared-2.zip");
    // The refused task must not disturb "Shared", which still counts as completely installed.
    EXPECT_EQ(makeTask()->missingFilesText(), L"");
    EXPECT_TRUE(loader.calls().empty());
}

}  // namespace
}  // namespace qm

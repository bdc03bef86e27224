/*
 * Drives PluginInstallationTask from request to finished install and checks what it leaves on
 * disk, in the package cache and in its error. Most tests write a zip into the cache and often an
 * old bundle at the target, execute the task once to request the file, finish the loader's future
 * by hand, then execute again to unpack. Others run the task to completion on a real online or
 * offline loader, the online one fed by a scripted HTTP server. The recurring rule is that a
 * failed install leaves the old bundle as it was, while the cached package goes only when it is
 * itself damaged. Table-driven tests build their state anew in each round, so that no case leans
 * on the one before.
 */
#include "engine/plugin_installation_task.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <boost/filesystem/operations.hpp>
#include <boost/shared_ptr.hpp>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/staged_folder.h"
#include "net/http_system.h"
#include "net/offline_data_loader.h"
#include "net/online_data_loader.h"
#include "net/program_start_time.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/install_task_fixture.h"
#include "tests/engine/tree_digest.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_line_hook.h"
#include "tests/support/run_as_user.h"
#include "tests/support/scripted_http_server.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::LogCapture;
using test::readFileText;
using test::ScriptedAnswer;
using test::ZipBuilder;

// Sets the access time along with the modification time, as utime takes both. A failed ASSERT here
// returns from this helper only; the calling test is marked failed but runs on.
void setModificationTime(const fs::path& path, std::time_t seconds) {
    const utimbuf times{seconds, seconds};
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// Adds to the shared fixture the task and the packages that the tests have in common.
class PluginInstallationTaskTest : public test::InstallTaskFixture {
  protected:
    // The product name is always "Foo Synth", which is why the expected messages name it. Tests
    // pass their own file or package name only when the name itself is under test; a task for
    // another product has to be constructed directly.
    boost::shared_ptr<PluginInstallationTask> makeTask(const InstallLocation& location,
                                                       const std::wstring& fileName = L"Foo",
                                                       const std::wstring& packageFile = L"Foo.zip") {
        return boost::shared_ptr<PluginInstallationTask>(
            new PluginInstallationTask(client, L"foo", L"Foo Synth", fileName, packageFile, location));
    }

    // A release package holding the bundles of two formats whose names share a prefix.
    fs::path writeTwoFormatPackage(const fs::path& file) const {
        // "Foo.vst" is also the beginning of "Foo.vst3". Matching entries without the slash after
        // the bundle's name would take "Foo.vst3/Contents/..." for part of the VST2 bundle and
        // could leave a stray "Foo.vst/3" behind. Only the first bundle has a folder entry of its
        // own; the folders of the others follow from their files' paths alone.
        ZipBuilder(file)
            .folder("Foo.vst/")
            .file("Foo.vst/Contents/Info.plist", "vst2 plist")
            .file("Foo.vst/Contents/MacOS/Foo", "vst2 code", 0755)
            .file("Foo.vst3/Contents/Info.plist", "vst3 plist")
            .file("Foo.vst3/Contents/MacOS/Foo", "vst3 code", 0755)
            .file("Foo.component/Contents/Info.plist", "au plist")
            .close();
        return file;
    }

    // An earlier install: a bundle with a file the new package does not have.
    static void writeOldBundle(const fs::path& bundle) {
        // Makes the format folder too when it does not exist, so callers need not prepare it. The
        // stream in the next statement is a temporary, closed at the semicolon, so the text is on
        // disk before a task runs.
        fs::create_directories(bundle / "Contents");
        std::ofstream((bundle / "Contents/old.txt").string()) << "old";
    }
};

// Two tasks for the same package go through one loader in step. The test pins down that they get
// the very same future and that each then takes only its own part of the zip.
TEST_F(PluginInstallationTaskTest, EachFormatUnpacksOnlyItsOwnBundleFromOneSharedDownload) {
    writeTwoFormatPackage(cache / "Foo.zip");
    const auto vst2 = makeTask(locationIn(PluginFormat::VST2, "VST"));
    const auto vst3 = makeTask(locationIn(PluginFormat::VST3, "VST3"));
    // Only the VST3 side gets an earlier install, so one run covers both a first install and an
    // upgrade.
    writeOldBundle(folder.path() / "VST3/Foo.vst3");

    // The first execute only asks for the package. The future is not finished, so both tasks have
    // to report Running rather than wait inside the call.
    vst2->execute();
    vst3->execute();
    EXPECT_EQ(vst2->state(), TaskState::Running);
    EXPECT_EQ(vst3->state(), TaskState::Running);
    // Both formats of the release wait for the one download.
    ASSERT_EQ(loader.futures().size(), 1u);
    EXPECT_EQ(vst2->future(), vst3->future());
    // Checks the arguments of every recorded request. The server path carries the
    // "files/releases/" prefix while the cache path is the bare file name, and both tasks must
    // allow a stale copy and the reuse of a future.
    for (const auto& call : loader.calls()) {
        EXPECT_EQ(call.urlPath, L"files/releases/Foo.zip");
        EXPECT_EQ(call.cachePath, L"Foo.zip");
        EXPECT_TRUE(call.allowStaleCopy);
        EXPECT_TRUE(call.reuse);
    }

    // The package is already in the cache folder, so the test only has to declare the download
    // over. The next execute of each task then unpacks and reaches Done within that one call.
    loader.onlyFuture()->finish(TaskState::Done);
    vst2->execute();
    vst3->execute();
    ASSERT_EQ(vst2->state(), TaskState::Done) << vst2->error().describe();
    ASSERT_EQ(vst3->state(), TaskState::Done) << vst3->error().describe();
    EXPECT_TRUE(vst2->error().empty());

    EXPECT_EQ(readFileText(folder.path() / "VST/Foo.vst/Contents/Info.plist"), "vst2 plist");
    EXPECT_EQ(readFileText(folder.path() / "VST3/Foo.vst3/Contents/Info.plist"), "vst3 plist");
    EXPECT_EQ(readFileText(folder.path() / "VST3/Foo.vst3/Contents/MacOS/Foo"), "vst3 code");
    // Nothing of the other formats, and nothing of the old bundle.
    EXPECT_FALSE(fs::exists(folder.path() / "VST/Foo.vst/3"));
    EXPECT_FALSE(fs::exists(folder.path() / "VST/Foo.vst3"));
    EXPECT_FALSE(fs::exists(folder.path() / "VST/Foo.component"));
    EXPECT_FALSE(fs::exists(folder.path() / "VST3/Foo.vst3/Contents/old.txt"));
    EXPECT_EQ(vst3->missingFilesText(), L"");
}

// The task's progress is the future's progress times 0.9, so it never shows a full bar on account
// of the download: 0.5 gives 0.45 and 1.0 gives 0.9.
TEST_F(PluginInstallationTaskTest, ProgressIsNineTenthsOfTheDownloadAndStatusNamesTheProduct) {
    writeTwoFormatPackage(cache / "Foo.zip");
    const auto task = makeTask(locationIn(PluginFormat::VST3, "VST3"));
    // No future exists before the first execute, and progress has to answer 0 then too.
    EXPECT_FLOAT_EQ(task->progress(), 0.0F);

    task->execute();
    const auto future = loader.onlyFuture();
    ASSERT_TRUE(future);
    EXPECT_FLOAT_EQ(task->progress(), 0.0F);
    future->progressValue = 0.5F;
    EXPECT_FLOAT_EQ(task->progress(), 0.45F);
    future->progressValue = 1.0F;
    EXPECT_FLOAT_EQ(task->progress(), 0.9F);

    future->finish(TaskState::Done);
    task->execute();
    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    // Unpacking adds nothing.
    EXPECT_FLOAT_EQ(task->progress(), 0.9F);

    struct Case {
        PluginFormat format;
        std::wstring status;
    };
    for (const Case& c :
         std::vector<Case>{{PluginFormat::VST3, L"Installing Foo Synth..."},
                           {PluginFormat::Core, L"Installing Foo Synth..."},
                           {PluginFormat::Bank, L"Installing Content Bank \"Foo Synth\"..."}}) {
        // These tasks are never executed: the status text depends on the product name and the
        // format alone. The location's folder "x" plays no part in it.
        EXPECT_EQ(makeTask(locationIn(c.format, "x"))->statusText(), c.status);
    }
}

// Covers three ways a download can end badly. The package in the cache is whole each time, so a
// task that looked only at the file would install it; the failure has to come from the future.
TEST_F(PluginInstallationTaskTest, FailedOrStaleDownloadsFailBeforeTouchingTheOldBundle) {
    writeTwoFormatPackage(cache / "Foo.zip");
    struct Case {
        const char* name;
        std::function<void(test::SettableFileFuture&)> end;
        std::wstring message;
        std::wstring cause;
    };
    const std::vector<Case> cases = {
        {"future failed",
         [](test::SettableFileFuture& future) {
             // The future's own error must come back as the cause below the task's message, with
             // its text unchanged.
             future.setError(Error(L"Download failed for file 'Foo.zip'."));
             future.finish(TaskState::Failed);
         },
         L"Could not install Foo Synth.", L"Download failed for file 'Foo.zip'."},
        {"future cancelled",
         [](test::SettableFileFuture& future) {
             // A cancelled future may still finish as Done. Cancellation has to outweigh that
             // state, and as no error was set, the cause exists but its message is empty.
             future.cancel();
             future.finish(TaskState::Done);
         },
         L"Could not install Foo Synth.", L""},
        {"stale copy",
         [](test::SettableFileFuture& future) {
             // The future itself ends as Done because an older copy can be served, while its
             // download state says that fetching the current one failed. The task must refuse that
             // copy, and it says "fetch" instead of "install".
             future.downloadStateValue = TaskState::Failed;
             future.downloadErrorValue = Error(L"HTTP error code: 500");
             future.finish(TaskState::Done);
         },
         L"Could not fetch Foo Synth.", L"HTTP error code: 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case installs into a folder of its own, such as "VST3-stale copy", so the old
        // bundle checked at the end is the one written for this case.
        const std::string subFolder = std::string("VST3-") + c.name;
        writeOldBundle(folder.path() / subFolder / "Foo.vst3");
        // A loader per case keeps onlyFuture unambiguous: it holds just the request made in this
        // round. The scope below puts it in force for the task until the round ends.
        test::SettableDataLoader ownLoader(cache);
        ContextScope own(static_cast<DataLoader*>(&ownLoader));
        LogCapture log;
        const auto task = makeTask(locationIn(PluginFormat::VST3, subFolder));

        task->execute();
        ASSERT_TRUE(ownLoader.onlyFuture());
        c.end(*ownLoader.onlyFuture());
        task->execute();

        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(task->error()), c.message);
        // The cause is asserted before its message is read. An ASSERT that fails inside the loop
        // ends the whole test, so later cases do not run.
        ASSERT_TRUE(task->error().cause);
        EXPECT_EQ(causeMessageOf(task->error()), c.cause);
        // The ErrorHandler the executor reports the task to logs it, once; the task does not.
        EXPECT_EQ(log.countContaining(c.message), 0);
        EXPECT_EQ(log.countContaining(L"Executing command: "), 0);
        EXPECT_EQ(readFileText(folder.path() / subFolder / "Foo.vst3/Contents/old.txt"), "old");
    }
}

// A package that cannot be unpacked whole never takes the installed bundle's place, and leaves the
// cache so that the next run downloads it afresh; the error says so. An offline run after it, which
// cannot download it, says it is not in the cache.
TEST_F(PluginInstallationTaskTest, DamagedPackageLeavesTheInstalledBundleAndTheCache) {
    // The first entry is sound and only the second gets damaged. That Info.plist is absent from
    // the installed bundle at the end shows that a partly successful unpack puts nothing in place.
    ZipBuilder(cache / "Foo.zip")
        .file("Foo.vst3/Contents/Info.plist", "vst3 plist")
        .file("Foo.vst3/Contents/Resources/sound.bin", "DAMAGED-SOUND-DATA-DAMAGED-SOUND-DATA", 0644, true)
        .close();
    test::corruptStoredData(cache / "Foo.zip", "DAMAGED-SOUND-DATA-DAMAGED-SOUND-DATA");
    // The side file that the cache keeps next to a package. It has to leave together with the zip,
    // which the test checks for both files.
    folder.writeFile("cache/Foo.zip.meta", "\n\"e1\"\n");
    writeOldBundle(folder.path() / "VST3/Foo.vst3");
    const auto task = makeTask(locationIn(PluginFormat::VST3, "VST3"));

    runFinishingFutures(*task, loader);

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(task->error()), L"Could not install Foo Synth.");
    // The check before the unpack reads the directory only: the unpack finds the damaged data.
    EXPECT_EQ(
        causeMessageOf(task->error()),
        L"The package '" + utf8ToWide((cache / "Foo.zip").string()) +
            L"' is damaged (Foo.vst3/Contents/Resources/sound.bin: its checksum does not match its data) "
            L"and was removed from the cache");
    EXPECT_EQ(readFileText(folder.path() / "VST3/Foo.vst3/Contents/old.txt"), "old");
    EXPECT_FALSE(fs::exists(folder.path() / "VST3/Foo.vst3/Contents/Info.plist"));
    EXPECT_FALSE(fs::exists(cache / "Foo.zip"));
    EXPECT_FALSE(fs::exists(cache / "Foo.zip.meta"));

    // Works on the same cache folder that the failed install has just emptied. A real loader needs
    // no future finished by hand, so this task is simply run to completion.
    OfflineDataLoader offline(cache);
    ContextScope inForce(static_cast<DataLoader*>(&offline));
    const auto next = makeTask(locationIn(PluginFormat::VST3, "VST3"));
    next->runToCompletion();
    EXPECT_EQ(next->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(next->error()), L"Could not install Foo Synth.");
    EXPECT_EQ(causeMessageOf(next->error()),
              L"The file '" + utf8ToWide((cache / "Foo.zip").string()) + L"' is not in the cache");
    EXPECT_EQ(readFileText(folder.path() / "VST3/Foo.vst3/Contents/old.txt"), "old");
}

// Another account can put a package of its choice in place of the checked one while the old bundle
// is removed: what is unpacked is the file that was checked.
TEST_F(PluginInstallationTaskTest, APackageSwappedAfterItsCheckIsNotWhatGetsUnpacked) {
    writeTwoFormatPackage(cache / "Foo.zip");
    const fs::path replacement = folder.path() / "replacement.zip";
    // The replacement is a valid package for the same bundle, so unpacking it would succeed
    // without an error. Only the installed contents can tell which of the two files was used.
    ZipBuilder(replacement)
        .file("Foo.vst3/Contents/Info.plist", "replacement plist")
        .file("Foo.vst3/Contents/MacOS/planted", "planted code", 0755)
        .close();
    const fs::path bundle = folder.path() / "VST3/Foo.vst3";
    writeOldBundle(bundle);
    const auto task = makeTask(locationIn(PluginFormat::VST3, "VST3"));
    // Has to exist before the run and outlive it, as the swap takes place while the task is at
    // work.
    const test::PackageSwapAtUnzip swap(cache / "Foo.zip", replacement);

    runFinishingFutures(*task, loader);

    // Without this check the test would also pass if no swap had happened, and would then prove
    // nothing.
    ASSERT_TRUE(swap.swapped());
    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(bundle / "Contents/Info.plist"), "vst3 plist");
    EXPECT_EQ(readFileText(bundle / "Contents/MacOS/Foo"), "vst3 code");
    EXPECT_FALSE(fs::exists(bundle / "Contents/MacOS/planted"));
}

// A package that would unpack nothing of the bundle (another product's, one whose names the unpacking
// does not read as the bundle's, one holding only its folder) or that this build cannot unpack never
// takes the installed bundle's place, and stays in the cache: it is whole, and downloading it again
// would bring the same bytes.
TEST_F(PluginInstallationTaskTest, PackageThatCannotGiveTheBundleLeavesTheInstalledOneAsItWas) {
    const std::wstring package = utf8ToWide((cache / "Foo.zip").string());
    struct Case {
        const char* name;
        std::function<void(ZipBuilder&)> fill;
        std::wstring cause;
    };
    // One text serves the first four cases. They differ in why no entry counts as the bundle's,
    // but the task gives the same reason for each, with the slash after the name as part of the
    // rule.
    const std::wstring lacking =
        L"The package '" + package + L"' does not hold 'Foo.vst3': no file in it lies under 'Foo.vst3/'";
    const Case cases[] = {
        {"another product's package",
         [](ZipBuilder& zip) { zip.file("Other.vst3/Contents/Info.plist", "other"); }, lacking},
        {"only the bundle's folder",
         [](ZipBuilder& zip) { zip.folder("Foo.vst3/").folder("Foo.vst3/Contents/"); }, lacking},
        {"a Unix name with backslashes, of another bundle however read",
         [](ZipBuilder& zip) { zip.fileMadeBy(ZIP_OPSYS_UNIX, "Other.vst3\\Contents\\Info.plist", "flat"); },
         lacking},
        {"only names of a bundle whose name begins like it",
         [](ZipBuilder& zip) { zip.file("Foo.vst3.bak/Contents/Info.plist", "x"); }, lacking},
        {"an encrypted entry",
         [](ZipBuilder& zip) {
             // The first entry could be unpacked and only the second is encrypted. One such entry
             // is enough to refuse the package, and the error names that entry.
             zip.file("Foo.vst3/Contents/Info.plist", "plist")
                 .encryptedFile("Foo.vst3/Contents/MacOS/Foo", "code", ZIP_EM_AES_256);
         },
         L"The package '" + package +
             L"' cannot be unpacked: the entry 'Foo.vst3/Contents/MacOS/Foo' is encrypted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipBuilder zip(cache / "Foo.zip");
        c.fill(zip);
        zip.close();
        // Writing the old bundle again is harmless, as the stream truncates old.txt and stores the
        // same text. Each case therefore starts from a known bundle.
        writeOldBundle(folder.path() / "VST3/Foo.vst3");
        test::SettableDataLoader ownLoader(cache);
        ContextScope own(static_cast<DataLoader*>(&ownLoader));
        const auto task = makeTask(locationIn(PluginFormat::VST3, "VST3"));

        runFinishingFutures(*task, ownLoader);

        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(task->error()), L"Could not install Foo Synth.");
        EXPECT_EQ(causeMessageOf(task->error()), c.cause);
        EXPECT_EQ(readFileText(folder.path() / "VST3/Foo.vst3/Contents/old.txt"), "old");
        // An entry of another product must not be unpacked under its own name either.
        EXPECT_FALSE(fs::exists(folder.path() / "VST3/Other.vst3"));
        EXPECT_TRUE(fs::exists(cache / "Foo.zip"));
    }
}

// An unzip stopped by the file system names paths only; the task's message says which product it
// stopped, with the file system's words below it.
TEST_F(PluginInstallationTaskTest, AnUnpackThatTheFileSystemStopsNamesTheProduct) {
    writeTwoFormatPackage(cache / "Foo.zip");
    // The bundle's folder cannot be made: a file stands where its parent should be.
    folder.writeFile("Plug-Ins", "not a folder");
    const auto task = makeTask(locationIn(PluginFormat::VST3, "Plug-Ins/VST3"));

    runFinishingFutures(*task, loader);

    ASSERT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(task->error()), L"Could not install Foo Synth.");
    ASSERT_TRUE(task->error().cause);
    // The wording comes from the file system and may differ between machines, so the test looks
    // only for the path somewhere in the full description, which includes the causes.
    EXPECT_NE(task->error().describe().find(L"Plug-Ins"), std::wstring::npos) << task->error().describe();
}

// Whatever shape a package has, the task either installs the new bundle whole or leaves the old one
// byte for byte and fails naming the product; the package is whole and stays cached, and nothing is
// left beside the bundle.
TEST_F(PluginInstallationTaskTest, EveryPackageShapeInstallsWholeOrLeavesTheOldBundleByteForByte) {
    // Damaged: refused, and the package leaves the cache.
    enum class Outcome { Installs, Refuses, Damaged, Either };
    struct Case {
        const char* name;
        std::function<void(ZipBuilder&)> fill;
        // Refuses means that the task fails and the package stays cached. Either allows success or
        // failure, since that case depends on the machine's limits, but the result must still be
        // one of the two whole states, and the package must stay cached.
        Outcome outcome;
        std::size_t freeDescriptors = 0;  // lowers the open-file limit to leave this many free
    };
    // Builds a path of 48 nested folders, "Foo.vst3/d/d/...", 104 characters long. The case that
    // uses it leaves 24 descriptors free, so an unpack that holds one open for each level cannot
    // get to the bottom.
    std::string deep = "Foo.vst3";
    for (int level = 0; level < 48; ++level)
        deep += "/d";
    const Case cases[] = {
        {"the prefix as a single file", [](ZipBuilder& zip) { zip.file("Foo.vst3", "twelve bytes"); },
         Outcome::Damaged},
        {"links only",
         [](ZipBuilder& zip) {
             // Both targets stay inside the bundle, so nothing is wrong with the package. It holds
             // no regular file, though, and links alone do not make a bundle worth installing.
             zip.link("Foo.vst3/Contents/Current", "Versions").link("Foo.vst3/Info.plist", "Contents/Info");
         },
         Outcome::Refuses},
        {"links out only",
         [](ZipBuilder& zip) {
             // The first link climbs out of the bundle, and the second would make the bundle's own
             // path a link to a place elsewhere.
             zip.link("Foo.vst3/Contents", "../../../etc").link("Foo.vst3", "../Shared/Foo.vst3");
         },
         Outcome::Damaged},
        {"links in and out",
         [](ZipBuilder& zip) {
             // One link leading outside is enough to condemn the package, even next to one that
             // stays inside.
             zip.link("Foo.vst3/Contents/Current", "Versions").link("Foo.vst3/Resources", "../../../etc");
         },
         Outcome::Damaged},
        {"folder entries only", [](ZipBuilder& zip) { zip.folder("Foo.vst3/").folder("Foo.vst3/Contents/"); },
         Outcome::Refuses},
        {"names all refused",
         [](ZipBuilder& zip) { zip.file("Foo.vst3/../escaped", "x").file("Foo.vst3/a/../../up", "y"); },
         Outcome::Damaged},
        {"backslash names from a Unix maker, which bsdtar reads as the bundle's",
         [](ZipBuilder& zip) { zip.fileMadeBy(ZIP_OPSYS_UNIX, "Foo.vst3\\Contents\\Info.plist", "flat"); },
         Outcome::Damaged},
        {"a file where another entry's path needs a folder",
         [](ZipBuilder& zip) {
             // "Contents/x" would have to be a file and a folder at once, so no order of unpacking
             // can produce both entries. The sound plist before them must not be installed on its
             // own.
             zip.file("Foo.vst3/Contents/Info.plist", "new plist")
                 .file("Foo.vst3/Contents/x", "file")
                 .file("Foo.vst3/Contents/x/y", "below");
         },
         Outcome::Damaged},
        {"entries deeper than the open-file limit",
         [&deep](ZipBuilder& zip) { zip.file(deep + "/deep.txt", "deep").file("Foo.vst3/Contents/x", "x"); },
         Outcome::Either, 24},
        {"a good package",
         [](ZipBuilder& zip) {
             // The shape that has to succeed, with a plain file, an executable and a link that
             // stays inside the bundle. It shows that the refusals above are not simply refusals
             // of everything.
             zip.file("Foo.vst3/Contents/Info.plist", "new plist")
                 .file("Foo.vst3/Contents/MacOS/Foo", "new code", 0755)
                 .link("Foo.vst3/Contents/Current", "MacOS");
         },
         Outcome::Installs},
    };
    const fs::path vst3 = folder.path() / "VST3";
    const fs::path bundle = vst3 / "Foo.vst3";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipBuilder zip(cache / "Foo.zip");
        c.fill(zip);
        zip.close();
        // Clears whatever the previous case installed or left over. The check that the folder
        // holds nothing but the bundle would otherwise blame the wrong case.
        fs::remove_all(vst3);
        writeOldBundle(bundle);
        // Has to be taken after the old bundle is written and before the task runs, as the failure
        // branch compares against it.
        const std::string before = test::treeDigest(bundle);
        test::SettableDataLoader ownLoader(cache);
        ContextScope own(static_cast<DataLoader*>(&ownLoader));
        const auto task = makeTask(locationIn(PluginFormat::VST3, "VST3"));

        {
            // The lowered limit covers the run alone. It ends with this block, because the checks
            // below open files themselves and could fail for lack of descriptors.
            std::optional<test::DescriptorLimit> limit;
            if (c.freeDescriptors > 0) {
                limit.emplace(test::limitLeaving(c.freeDescriptors));
                ASSERT_TRUE(limit->ok());
            }
            runFinishingFutures(*task, ownLoader);
        }

        const bool installed = task->state() == TaskState::Done;
        // An Either case skips this comparison only; the branches below still check whichever
        // result it had.
        if (c.outcome != Outcome::Either) {
            EXPECT_EQ(installed, c.outcome == Outcome::Installs) << task->error().describe();
        }
        if (installed) {
            EXPECT_FALSE(fs::exists(bundle / "Contents/old.txt"));
            // Reads the status of the path itself without following a link, so a link to some
            // folder in the bundle's place does not pass as an installed bundle.
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(bundle)));
            if (c.outcome == Outcome::Installs) {
                EXPECT_EQ(readFileText(bundle / "Contents/Info.plist"), "new plist");
                EXPECT_EQ(readFileText(bundle / "Contents/MacOS/Foo"), "new code");
                EXPECT_EQ(fs::read_symlink(bundle / "Contents/Current"), "MacOS");
            } else {
                // The first 9 characters are "Foo.vst3/", which the bundle path already holds.
                // What remains is "d/d/.../d", and the deepest file must have arrived with its
                // contents.
                EXPECT_EQ(readFileText(bundle / (deep.substr(9) + "/deep.txt")), "deep");
            }
        } else {
            EXPECT_EQ(task->state(), TaskState::Failed);
            EXPECT_EQ(messageOf(task->error()), L"Could not install Foo Synth.");
            EXPECT_EQ(test::treeDigest(bundle), before);
        }
        // Exactly one name may be in the folder, so a staged folder or a copy set aside would show
        // up here after success and failure alike.
        EXPECT_EQ(test::namesIn(vst3), std::set<std::string>{"Foo.vst3"});
        EXPECT_EQ(fs::exists(cache / "Foo.zip"), c.outcome != Outcome::Damaged);
    }
}

// The unpack fails after it began writing, for a reason of this machine: the old bundle stays byte
// for byte, the task fails naming the product, the whole package stays cached, and no staged folder
// is left.
TEST_F(PluginInstallationTaskTest, AWriteFailureAfterTheUnpackBeganLeavesTheOldBundleAndThePackage) {
    struct Case {
        const char* name;
        std::function<void(ZipBuilder&)> fill;
        // Zero leaves the install location on the ordinary file system, and no mount is made.
        std::size_t fileSystemSize = 0;  // a tmpfs of this size holds the install location
    };
    // 100 characters of three bytes give a name of 300 bytes. Linux file systems commonly limit a
    // name to 255 bytes rather than characters, so it is too long although it has only 100
    // characters.
    std::string cjk;
    for (int i = 0; i < 100; ++i)
        cjk += "\xE9\x9F\xB3";  // one CJK character, three bytes
    // 3 << 20 is 3145728 bytes, three times the 1 << 20 = 1048576 bytes of the file system in the
    // first case, so the bundle cannot fit whatever else is stored there.
    const std::string big = test::incompressibleBytes(3 << 20);
    const Case cases[] = {
        {"a full disk",
         [&big](ZipBuilder& zip) {
             zip.file("Foo.vst3/Contents/Info.plist", "new plist")
                 .file("Foo.vst3/Contents/Resources/big", big);
         },
         1 << 20},
        {"a name too long",
         [&cjk](ZipBuilder& zip) {
             // The first entry is sound, so there is something to write before the long name makes
             // the unpack fail.
             zip.file("Foo.vst3/Contents/Info.plist", "new plist").file("Foo.vst3/Contents/" + cjk, "long");
         }},
    };
    const fs::path vst3 = folder.path() / "VST3";
    const fs::path bundle = vst3 / "Foo.vst3";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipBuilder zip(cache / "Foo.zip");
        c.fill(zip);
        zip.close();
        // The folder has to exist first because the small file system is mounted on it. The old
        // bundle is written after the mount, as the mount would hide anything written earlier.
        fs::create_directories(vst3);
        std::optional<test::SmallFileSystem> small;
        if (c.fileSystemSize > 0) {
            small.emplace(vst3, c.fileSystemSize);
            ASSERT_TRUE(small->mounted()) << small->problem();
        }
        writeOldBundle(bundle);
        const std::string before = test::treeDigest(bundle);
        test::SettableDataLoader ownLoader(cache);
        ContextScope own(static_cast<DataLoader*>(&ownLoader));
        const auto task = makeTask(locationIn(PluginFormat::VST3, "VST3"));

        runFinishingFutures(*task, ownLoader);

        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(task->error()), L"Could not install Foo Synth.");
        ASSERT_TRUE(task->error().cause);
        // The cause carries the system's own reason, which varies, so the test asks only that
        // there is one.
        EXPECT_FALSE(task->error().cause->empty());
        EXPECT_EQ(test::treeDigest(bundle), before);
        EXPECT_EQ(test::namesIn(vst3), std::set<std::string>{"Foo.vst3"});
        EXPECT_TRUE(fs::exists(cache / "Foo.zip"));
        // Ends the small file system before its folder is removed. Left to the end of the round,
        // it would still be mounted there, and a mount point cannot be deleted.
        small.reset();
        fs::remove_all(vst3);
    }
}

// A killed run left a staged folder and a copy set aside: the next install removes both (a link
// itself, never what it leads to), but does not enter one another account made.
TEST_F(PluginInstallationTaskTest, WhatAKilledRunLeftBesideTheBundleIsRemovedByTheNextInstall) {
    writeTwoFormatPackage(cache / "Foo.zip");
    const fs::path vst3 = folder.path() / "VST3";
    writeOldBundle(vst3 / "Foo.vst3");
    folder.writeFile("VST3/" + stagingName("Foo.vst3", StagingKind::Staging) + "/Contents/Info.plist",
                     "half");
    const fs::path elsewhere = folder.writeFile("elsewhere/kept.txt", "kept");
    // The copy set aside is a link to a folder outside. A cleanup that followed it would delete
    // kept.txt, which is checked at the end.
    fs::create_symlink(elsewhere.parent_path(), vst3 / stagingName("Foo.vst3", StagingKind::Aside));
    // Made with the same base name and kind as the half-finished folder above, so that ownership
    // is what sets it apart. The name is kept because it must still be there after the install.
    const std::string othersName = stagingName("Foo.vst3", StagingKind::Staging);
    const fs::path others = folder.writeFile("VST3/" + othersName + "/theirs.txt", "theirs");
    // Both the file and its folder change owner. Giving files to another user needs root on Linux;
    // without that right the test stops here, before the task runs.
    for (const fs::path& path : {others, others.parent_path()})
        ASSERT_EQ(::lchown(path.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    const auto task = makeTask(locationIn(PluginFormat::VST3, "VST3"));

    runFinishingFutures(*task, loader);

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(vst3 / "Foo.vst3/Contents/Info.plist"), "vst3 plist");
    EXPECT_EQ(test::namesIn(vst3), (std::set<std::string>{"Foo.vst3", othersName}));
    EXPECT_EQ(readFileText(others), "theirs");
    EXPECT_EQ(readFileText(elsewhere), "kept");
}

// Every name a file system takes installs, and upgrades: the staged folder's name does not grow with
// the bundle's.
TEST_F(PluginInstallationTaskTest, BundleNamesUpToTheFileSystemsLimitInstallAndUpgrade) {
    const fs::path vst3 = folder.path() / "VST3";
    // With 5 characters for ".vst3", the file name gets 245 or 250 letters, and the bundle's name
    // is 250 or 255 bytes long. 255 is the usual limit for one name, so a staged name formed by
    // adding to the bundle's would not fit in the second case, and in the first only with up to 5
    // more bytes.
    for (const std::size_t length : {250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string fileName(length - std::string(".vst3").size(), 'L');
        const std::string bundle = fileName + ".vst3";
        // The folder is not cleared between the two versions, so the second round upgrades the
        // bundle that the first installed.
        for (const char* version : {"first", "second"}) {
            SCOPED_TRACE(version);
            ZipBuilder(cache / "Long.zip")
                .file(bundle + "/Contents/Info.plist", version)
                .file(bundle + "/Contents/MacOS/" + fileName, "code", 0755)
                .close();
            // Tasks that ask one loader for the same file share a future, so a new loader makes
            // the second version go through a request of its own.
            test::SettableDataLoader ownLoader(cache);
            ContextScope own(static_cast<DataLoader*>(&ownLoader));
            const auto task =
                makeTask(locationIn(PluginFormat::VST3, "VST3"), utf8ToWide(fileName), L"Long.zip");

            runFinishingFutures(*task, ownLoader);

            ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
            EXPECT_EQ(readFileText(vst3 / bundle / "Contents/Info.plist"), version);
            EXPECT_EQ(test::namesIn(vst3), std::set<std::string>{bundle});
        }
        fs::remove_all(vst3);
    }
}

// A Core install has an effect outside its own location: it also creates the presets folder named
// by Paths.
TEST_F(PluginInstallationTaskTest, EngineInstallAlsoMakesTheUserPresetFolder) {
    ZipBuilder(cache / "Anvilbase.zip").file("Anvilbase.core/Contents/Info.plist", "engine").close();
    const fs::path presets = Paths::get().presetsFolder;
    // Removed first, so that finding the folder afterwards can only be the task's doing.
    fs::remove_all(presets);
    // Built without makeTask, which would fix the product to "Foo Synth".
    const auto task = boost::shared_ptr<PluginInstallationTask>(
        new PluginInstallationTask(client, L"core", L"Anvilbase", L"Anvilbase", L"Anvilbase.zip",
                                   locationIn(PluginFormat::Core, "data")));

    runFinishingFutures(*task, loader);

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(readFileText(folder.path() / "data/Anvilbase.core/Contents/Info.plist"), "engine");
    EXPECT_TRUE(fs::is_directory(presets));
}

// The question is only whether something exists at the bundle's path. An empty folder or a plain
// file counts as installed, and the contents are not examined.
TEST_F(PluginInstallationTaskTest, MissingFilesTextLooksOnlyAtTheBundlePath) {
    const InstallLocation location = locationIn(PluginFormat::AU, "AU");
    // The cases create only the last path component, which needs the parent folder to be there.
    fs::create_directories(location.folder);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool missing;
    };
    // The dangling link shows that the check follows links: an entry exists in the folder but
    // leads nowhere, so the bundle counts as absent.
    const std::vector<Case> cases = {
        {"nothing", [](const fs::path&) {}, true},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, false},
        {"file", [](const fs::path& p) { std::ofstream(p.string()) << "x"; }, false},
        {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bundle = location.folder / "Foo.component";
        // Removes what the previous case made, whether a folder, a file or a link, since each case
        // expects the path to be free.
        fs::remove_all(bundle);
        c.make(bundle);
        EXPECT_EQ(makeTask(location)->missingFilesText(),
                  c.missing ? L"Foo Synth is missing AU files." : L"");
    }
}

// Both names become parts of paths, so each must be a single component. The check has to come
// before any request or file access, or "../Victim" would reach a bundle outside the install
// folder.
TEST_F(PluginInstallationTaskTest, NamesThatAreNotOneComponentFailWithoutTouchingAnything) {
    writeTwoFormatPackage(cache / "Foo.zip");
    // Where "../Victim" would lead from the VST3 folder.
    fs::create_directories(folder.path() / "VST3");
    writeOldBundle(folder.path() / "Victim.vst3");
    struct Case {
        std::wstring fileName;
        std::wstring packageFile;
        std::wstring cause;
    };
    // The length 4 is given because a string built from the pointer alone would end at the NUL and
    // hold just "Fo". The expected message shows that character as a visible "\0".
    const std::vector<Case> cases = {
        {L"../Victim", L"Foo.zip", L"Invalid plug-in file name '../Victim': it holds a \"/\"."},
        {L"..", L"Foo.zip", L"Invalid plug-in file name '..': it is \"..\"."},
        {L"", L"Foo.zip", L"Invalid plug-in file name '': it is empty."},
        {std::wstring(L"Fo\0o", 4), L"Foo.zip",
         L"Invalid plug-in file name 'Fo\\0o': it holds a NUL character."},
        {L"Foo", L"../Foo.zip", L"Invalid package file name '../Foo.zip': it holds a \"/\"."},
        {L"Foo", L".", L"Invalid package file name '.': it is \".\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.cause));
        LogCapture log;
        const auto task = makeTask(locationIn(PluginFormat::VST3, "VST3"), c.fileName, c.packageFile);
        // One execute is enough here: the task fails at once and never gets to wait for a
        // download.
        task->execute();
        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(task->error()), L"Could not install Foo Synth.");
        EXPECT_EQ(causeMessageOf(task->error()), c.cause);
        EXPECT_EQ(log.countContaining(L"Executing command: "), 0);
        // "VST3/../Victim.vst3" does exist, yet the files are reported as missing. For a refused
        // name the answer must not come from looking up the path it would form.
        EXPECT_EQ(task->missingFilesText(), L"Foo Synth is missing VST3 files.");
    }
    EXPECT_TRUE(loader.calls().empty());
    EXPECT_EQ(readFileText(folder.path() / "Victim.vst3/Contents/old.txt"), "old");
}

// A truncated download and a damaged cached package confirmed by the server each fail with the
// installed bundle as it was; the next run against a healthy server installs.
TEST_F(PluginInstallationTaskTest, TruncatedOrDamagedPackagesFailAndTheNextRunInstalls) {
    const fs::path packageFile = writeTwoFormatPackage(folder.path() / "served.zip");
    const std::string package = readFileText(packageFile);
    const fs::path onlineCache = folder.makeFolder("online-cache");
    const fs::path bundle = folder.path() / "VST3/Foo.vst3";
    writeOldBundle(bundle);
    // The program start is set 100 seconds back, and the cached copy's side file later gets a time
    // 1000 seconds back. It is therefore 900 seconds older than the start, and the 304 case relies
    // on the server being asked about such a copy again.
    setProgramStartTime(static_cast<std::int64_t>(std::time(nullptr)) - 100);

    test::ScriptedHttpServer server;
    // Both answers break off after half the package. This one announces no length, so the client
    // cannot count what it lacks; the other announces the full length and falls short of it.
    ScriptedAnswer dropped = ScriptedAnswer::ok(package).closeAfter(package.size() / 2);
    dropped.sendContentLength = false;
    ScriptedAnswer tooShort = ScriptedAnswer::ok(package).closeAfter(package.size() / 2);
    enum class Damage { Truncated, DamagedInCache };
    struct Case {
        const char* name;
        Damage damage;
        ScriptedAnswer answer;
        const wchar_t* why;  // in the error's cause chain
    };
    const std::vector<Case> cases = {
        {"dropped without a length", Damage::Truncated, dropped, L"ended without a known length"},
        {"shorter than its length", Damage::Truncated, tooShort, L"Error when downloading from "},
        {"damaged copy confirmed by 304", Damage::DamagedInCache, ScriptedAnswer::withStatus(304),
         L"' is damaged (its directory cannot be read) and was removed from the cache"},
    };
    // Each call uses a new HTTP system and loader over the same cache folder, so nothing but the
    // files on disk carries over, as between two program runs. The services end with the call
    // while the task lives on, so callers read only its state and error.
    const auto runOnce = [&](const ScriptedAnswer& answer) {
        server.setFallback("/files/releases/Foo.zip", answer);
        HTTPSystem http(L"Installer test");
        OnlineDataLoader online(onlineCache, utf8ToWide(server.url("/")));
        ContextScope services(&http, static_cast<DataLoader*>(&online));
        const auto task = makeTask(locationIn(PluginFormat::VST3, "VST3"));
        task->runToCompletion();
        return task;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.damage == Damage::DamagedInCache) {
            // A zip keeps its directory at the end, so the first half has none, which is the
            // reason the expected message gives. The server's 304 only confirms the version and
            // cannot show that the local bytes are incomplete.
            folder.writeFile("online-cache/Foo.zip", package.substr(0, package.size() / 2));
            folder.writeFile("online-cache/Foo.zip.meta", "\n\"e1\"\n");
            setModificationTime(onlineCache / "Foo.zip.meta", std::time(nullptr) - 1000);
        }

        const auto task = runOnce(c.answer);

        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(task->error()), L"Could not install Foo Synth.");
        // The telling words can sit at different depths of the cause chain, so the whole
        // description is searched.
        EXPECT_NE(task->error().describe().find(c.why), std::wstring::npos) << task->error().describe();
        EXPECT_EQ(readFileText(bundle / "Contents/old.txt"), "old");
        EXPECT_FALSE(fs::exists(bundle / "Contents/Info.plist"));
        // Neither a partial download nor the damaged copy may remain, and no side file either, so
        // the next case and the final run start with nothing cached.
        EXPECT_FALSE(fs::exists(onlineCache / "Foo.zip"));
        EXPECT_FALSE(fs::exists(onlineCache / "Foo.zip.meta"));
    }

    const auto healthy = runOnce(ScriptedAnswer::ok(package));
    ASSERT_EQ(healthy->state(), TaskState::Done) << healthy->error().describe();
    EXPECT_EQ(readFileText(bundle / "Contents/Info.plist"), "vst3 plist");
    EXPECT_FALSE(fs::exists(bundle / "Contents/old.txt"));
    const auto last = server.requests("/files/releases/Foo.zip").back();
    // With the side file gone there is no version to ask about, so the request must be
    // unconditional. A conditional one could be answered with 304 and bring no package.
    EXPECT_FALSE(last.header("If-None-Match"));
}

// The same sharing as with the hand-driven loader, but over real requests and one task after the
// other: the second task starts when the download is long finished and still gets its future.
TEST_F(PluginInstallationTaskTest, TwoFormatsShareOneDownloadFromTheServer) {
    test::ScriptedHttpServer server;
    const fs::path packageFile = writeTwoFormatPackage(folder.path() / "served.zip");
    // Only one answer is queued, as a single request is expected; the count below confirms it.
    server.enqueue("/files/releases/Foo.zip", test::ScriptedAnswer::ok(readFileText(packageFile)));
    HTTPSystem http(L"Installer test");
    const fs::path onlineCache = folder.makeFolder("online-cache");
    OnlineDataLoader online(onlineCache, utf8ToWide(server.url("/")));
    ContextScope services(&http, static_cast<DataLoader*>(&online));

    const auto vst2 = makeTask(locationIn(PluginFormat::VST2, "VST"));
    const auto vst3 = makeTask(locationIn(PluginFormat::VST3, "VST3"));
    vst2->runToCompletion();
    vst3->runToCompletion();

    ASSERT_EQ(vst2->state(), TaskState::Done) << vst2->error().describe();
    ASSERT_EQ(vst3->state(), TaskState::Done) << vst3->error().describe();
    EXPECT_EQ(server.requestCount("/files/releases/Foo.zip"), 1u);
    EXPECT_EQ(vst2->future(), vst3->future());
    EXPECT_EQ(readFileText(folder.path() / "VST/Foo.vst/Contents/Info.plist"), "vst2 plist");
    EXPECT_EQ(readFileText(folder.path() / "VST3/Foo.vst3/Contents/Info.plist"), "vst3 plist");
    // Unpacking twice must leave the cached package byte for byte as the server sent it.
    EXPECT_EQ(readFileText(onlineCache / "Foo.zip"), readFileText(packageFile));
}

}  // namespace
}  // namespace qm

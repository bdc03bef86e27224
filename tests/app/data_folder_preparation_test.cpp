/*
 * Tests what start-up does to the data folder: create it, merge the old per-user folder into it,
 * and open it to every account except for files that must stay protected. Most tests lay out both
 * folders in a temporary tree, run prepareDataFolder through the fixture's command client, and
 * then look at contents, modes and captured log lines. Two tests go further and download a
 * catalogue from a scripted server, to show that opening the folder leaves the cached copy usable
 * and that another account can read the results. Of those, the umask test works in the
 * process-wide paths instead of the fixture's.
 */
#include "app/data_folder_preparation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/command_client.h"
#include "engine/file_commands.h"
#include "net/http_system.h"
#include "net/online_data_loader.h"
#include "net/online_file_future.h"
#include "net/program_start_time.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/old_data_folder.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/refused_elevation.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/run_until_finished.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::fileMode;
using test::readFileText;

class DataFolderPreparationTest : public ::testing::Test {
  protected:
    // Both the new data folder and the home folder that holds the old one lie inside the temporary
    // folder, so the merge and the mode changes stay within it.
    void SetUp() override {
        test::processSandboxRoot();  // the log file goes into the process sandbox
        PathsSources sources;
        sources.dataFolder = folder.path() / "Library/Application Support/Quillmarsh/";
        sources.home = folder.path() / "home/user";
        sources.appSupportFolder = folder.path() / "Library/Application Support/";
        sources.appBundle = folder.path() / "Quillmarsh Installer.app";
        paths = buildPaths(sources).paths;
    }

    fs::path data(const std::string& relative) const { return paths.dataFolder / relative; }
    // The old folder's place is derived from the same Paths that prepareDataFolder receives.
    fs::path old(const std::string& relative) const { return oldDataFolderPath(paths) / relative; }

    test::TempFolder folder;
    Paths paths;
    // Members are built in this order and destroyed in reverse, so refusedElevation is in place
    // before the client exists and outlives it.
    test::RefusedElevation refusedElevation;
    CommandClient client;
    test::LogCapture log;
};

TEST_F(DataFolderPreparationTest, OldFolderIsTheHomeFolderOfThePasswordDatabase) {
    // The old folder differs from the new one in two ways: it lies below the home folder, and its
    // last element is spelled quillMarsh instead of Quillmarsh.
    EXPECT_EQ(oldDataFolderPath(paths), folder.path() / "home/user/Library/Application Support/quillMarsh/");
}

TEST_F(DataFolderPreparationTest, CreatesMergesAndOpensTheDataFolderButLeavesProtectedFilesAlone) {
    // quillMarsh.conf exists on both sides with different text, which shows who wins a conflict,
    // while a.preset exists in the old folder alone and has to come across. Its mode 0600 shows
    // that a merged file is opened as well.
    folder.writeFile("home/user/Library/Application Support/quillMarsh/quillMarsh.conf", "old conf");
    folder.writeFile("home/user/Library/Application Support/quillMarsh/presets/a.preset", "old preset", 0600);
    folder.writeFile("Library/Application Support/Quillmarsh/quillMarsh.conf", "new conf", 0600);
    folder.writeFile("Library/Application Support/Quillmarsh/session", "{}", 0600);
    folder.writeFile("Library/Application Support/Quillmarsh/server.txt", "http://127.0.0.1:1/", 0644);
    // Modes are given explicitly because the checks below expect the bundle's 0755 and 0644 to
    // survive the opening of the folder around it.
    folder.makeFolder("Library/Application Support/Quillmarsh/Quillmarsh Installer.app/Contents/MacOS", 0755);
    folder.writeFile("Library/Application Support/Quillmarsh/Quillmarsh Installer.app/Contents/Info.plist",
                     "p");
    folder.writeFile("Library/Application Support/Quillmarsh/cache/index.json", "[]", 0600);

    prepareDataFolder(client, paths);

    EXPECT_EQ(readFileText(data("quillMarsh.conf")), "new conf") << "a merge replaces nothing";
    EXPECT_EQ(readFileText(data("presets/a.preset")), "old preset");
    // The mask keeps the nine permission bits and ignores set-id and sticky bits, so the check
    // holds whether or not such a bit is set.
    EXPECT_EQ(fileMode(paths.dataFolder) & 0777, 0777u);
    EXPECT_EQ(fileMode(data("presets/a.preset")) & 0777, 0777u);
    EXPECT_EQ(fileMode(data("cache")) & 0777, 0777u);
    EXPECT_EQ(fileMode(data("cache/index.json")), 0600u)
        << "a cached copy is trusted only while nobody else can write it";
    EXPECT_EQ(fileMode(data("session")), 0600u);
    EXPECT_EQ(fileMode(data("server.txt")), 0644u);
    EXPECT_EQ(fileMode(data("Quillmarsh Installer.app")), 0755u);
    EXPECT_EQ(fileMode(data("Quillmarsh Installer.app/Contents/MacOS")), 0755u);
    EXPECT_EQ(fileMode(data("Quillmarsh Installer.app/Contents/Info.plist")), 0644u);
    // Leaving protected files closed is part of a normal run and must not be reported as a
    // warning.
    for (const test::CapturedLogLine& line : log.lines())
        EXPECT_FALSE(line.warning) << wideToUtf8(line.line);
}

// The catalogue downloaded in one run is what the next run shows when the server cannot be reached:
// opening the data folder at start-up must not make the cached copy untrusted.
TEST_F(DataFolderPreparationTest, CachedIndexOfTheLastRunIsStillUsedWhenTheDownloadFails) {
    test::ScriptedHttpServer server;
    HTTPSystem http(L"test");
    ContextScope scope(&http);
    const fs::path cache = data("cache");
    // Each call builds a new loader on the same cache folder, so what passes from the first load
    // to the second is on disk and not in a loader object.
    const auto loadIndex = [&] {
        const boost::shared_ptr<OnlineDataLoader> loader =
            createOnlineDataLoader(cache, utf8ToWide(server.url("/")));
        const boost::shared_ptr<FileFuture> future =
            loader->load(L"files/releases/index.json", L"index.json", true, false);
        EXPECT_TRUE(test::runUntilFinished({future}));
        return future;
    };
    const auto now = static_cast<std::int64_t>(std::time(nullptr));

    // The start time is set 100 seconds back so that a copy stored now belongs to this run. Moving
    // it to 100 seconds ahead later makes the same copy older than the run, without the test
    // having to wait.
    setProgramStartTime(now - 100);
    prepareDataFolder(client, paths);
    server.enqueue("/files/releases/index.json", test::ScriptedAnswer::withStatus(200, "[\"cached\"]"));
    const boost::shared_ptr<FileFuture> first = loadIndex();
    ASSERT_EQ(first->state(), TaskState::Done) << first->error().describe();

    // The next start: the copy is no longer current, the folder is prepared again and the server fails.
    setProgramStartTime(now + 100);
    // This second preparation is the step under test: it meets an existing cached index and must
    // not widen its mode, or the fallback below would have no trusted copy.
    prepareDataFolder(client, paths);
    server.enqueue("/files/releases/index.json", test::ScriptedAnswer::withStatus(404));
    const boost::shared_ptr<FileFuture> second = loadIndex();

    // The two states differ on purpose: the transfer failed with the 404, yet the future as a
    // whole is Done because the cached copy supplied the data.
    EXPECT_EQ(second->downloadState(), TaskState::Failed);
    ASSERT_EQ(second->state(), TaskState::Done) << second->error().describe();
    EXPECT_EQ(second->data(), "[\"cached\"]");
    // 022 selects the write bits of group and others: 0644 & 022 is 0, while 0666 & 022 would be
    // 022. The index and its .meta companion are held to the same rule.
    for (const char* file : {"cache/index.json", "cache/index.json.meta"})
        EXPECT_EQ(fileMode(data(file)) & 022, 0u) << file;
    EXPECT_EQ(fileMode(cache) & 0777, 0777u) << "every account can still download into the cache";
}

TEST_F(DataFolderPreparationTest, WithoutAnOldFolderNothingIsMerged) {
    prepareDataFolder(client, paths);
    EXPECT_TRUE(fs::is_directory(paths.dataFolder));
    // With no old folder the merge command must not even be issued, so its tag is absent from the
    // log.
    EXPECT_EQ(log.countContaining(L"[merge, "), 0);
    for (const test::CapturedLogLine& line : log.lines())
        EXPECT_FALSE(line.warning) << wideToUtf8(line.line);
}

TEST_F(DataFolderPreparationTest, FailedMergeIsOnlyAWarning) {
    // The same name is a folder on the old side and a file on the new side, so the merge cannot
    // place a.preset below it.
    folder.writeFile("home/user/Library/Application Support/quillMarsh/presets/a.preset", "old preset");
    folder.writeFile("Library/Application Support/Quillmarsh/presets",
                     "a file where the old folder has a folder");
    prepareDataFolder(client, paths);
    // The doubled backslash matches a literal backslash followed by n: the captured log line holds
    // the message's line break in escaped form.
    EXPECT_EQ(log.countContaining(L"Could not migrate old data folder\\n"), 1);
    EXPECT_EQ(fileMode(paths.dataFolder) & 0777, 0777u) << "the folder is still opened";
}

TEST_F(DataFolderPreparationTest, FolderThatCannotBeCreatedThrows) {
    // A regular file already has the data folder's name, so no directory can be made there.
    folder.writeFile("Library/Application Support/Quillmarsh", "a file in the way");
    // The exception is caught by hand because its text is checked too. Searching backwards from
    // position 0 can match at the very start only, which makes it a prefix test.
    try {
        prepareDataFolder(client, paths);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Could not create Quillmarsh folder\n", 0), 0u) << text;
        EXPECT_NE(text.find("Could not create directory '" + paths.dataFolder.string()), std::string::npos)
            << text;
    }
}

// Root's runs under a umask of 077, this one and an earlier one whose folders the umask closed:
// another account still reads the additional files this run unpacks, the catalogue it caches and the
// presets the earlier run left, since what the program makes in the data folder is open to everyone
// whatever the umask, and the start-up opens what an earlier run left closed.
TEST_F(DataFolderPreparationTest, UnderAUmaskOf077AnotherAccountReadsWhatRootsRunsMade) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    // These are the paths shared by the whole process, so the folders used here are removed first;
    // leftovers from another test would keep the modes they were made with and hide the effect of
    // the umask.
    const Paths& shared = Paths::get();
    const fs::path dataFolder = shared.dataFolder;
    // The system's folders above the data folder are there before any run, readable by all.
    fs::create_directories(dataFolder.parent_path());
    for (const char* made : {"dependencies", "cache", "banks"})
        fs::remove_all(dataFolder / made);
    const fs::path impulses = dataFolder / "dependencies/Impulses";
    const fs::path package = folder.path() / "impulses.zip";
    test::ZipBuilder(package).file("hall/room.wav", "impulse", 0644).close();
    test::ScriptedHttpServer server;
    HTTPSystem http(L"test");
    ContextScope scope(&http);
    server.enqueue("/files/releases/index.json", test::ScriptedAnswer::withStatus(200, "[\"catalogue\"]"));
    {
        // The umask applies to this block alone and covers both the earlier run's folders and
        // everything this run makes.
        const test::ScopedUmask closed(077);
        fs::create_directories(dataFolder / "banks/Earlier");
        std::ofstream(dataFolder / "banks/Earlier/bank.preset") << "earlier preset";
        // Setting permissions explicitly is not subject to the umask. The preset itself is
        // therefore readable, and what blocks other accounts is the closed folders above it.
        fs::permissions(dataFolder / "banks/Earlier/bank.preset", static_cast<fs::perms>(0644));
        // Confirms the starting point: 0777 without the bits of 077 leaves 0700. Without this
        // check the test could pass with folders that were never closed.
        ASSERT_EQ(fileMode(dataFolder / "banks"), 0700u);

        // Preparation comes before the unpacking and the download, so the files made afterwards
        // depend on how they are created and not on this opening pass.
        prepareDataFolder(client, shared);
        std::wstring text;
        ASSERT_EQ(executeCommand({L"unzip", utf8ToWide(package.string()), L"", utf8ToWide(impulses.string())},
                                 text),
                  CommandResult::Done)
            << wideToUtf8(text);
        const boost::shared_ptr<OnlineDataLoader> loader =
            createOnlineDataLoader(dataFolder / "cache", utf8ToWide(server.url("/")));
        const boost::shared_ptr<FileFuture> catalogue =
            loader->load(L"files/releases/index.json", L"index.json", true, false);
        ASSERT_TRUE(test::runUntilFinished({catalogue}));
        ASSERT_EQ(catalogue->state(), TaskState::Done) << catalogue->error().describe();
    }

    struct Read {
        const char* what;
        fs::path file;
        std::string content;
    };
    for (const Read& read :
         {Read{"an installed impulse", impulses / "hall/room.wav", "impulse"},
          Read{"the cached catalogue", dataFolder / "cache/index.json", "[\"catalogue\"]"},
          Read{"an earlier run's preset", dataFolder / "banks/Earlier/bank.preset", "earlier preset"}}) {
        // Reading as another account tests the whole path, since cat needs search permission on
        // each folder as well as read permission on the file. Root could not show this, as mode
        // bits do not stop it from reading.
        const test::RunResult result = test::runAsUser({"/bin/cat", read.file.string()});
        EXPECT_TRUE(result.exitedWith(0)) << read.what << ": " << result.output;
        EXPECT_EQ(result.output, read.content) << read.what;
    }
}

}  // namespace
}  // namespace qm

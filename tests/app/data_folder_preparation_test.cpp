#include "app/data_folder_preparation.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <stdexcept>
#include <string>

#include "sdk/src/common/util/old_data_folder.h"
#include "engine/command_client.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/refused_elevation.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::fileMode;
using test::readFileText;

class DataFolderPreparationTest : public ::testing::Test {
  protected:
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
    fs::path old(const std::string& relative) const { return oldDataFolderPath(paths) / relative; }

    test::TempFolder folder;
    Paths paths;
    test::RefusedElevation refusedElevation;
    CommandClient client;
    test::LogCapture log;
};

TEST_F(DataFolderPreparationTest, OldFolderIsTheHomeFolderOfThePasswordDatabase) {
    EXPECT_EQ(oldDataFolderPath(paths), folder.path() / "home/user/Library/Application Support/quillMarsh/");
}

TEST_F(DataFolderPreparationTest, CreatesMergesAndOpensTheDataFolderButLeavesProtectedFilesAlone) {
    folder.writeFile("home/user/Library/Application Support/quillMarsh/quillMarsh.conf", "old conf");
    folder.writeFile("home/user/Library/Application Support/quillMarsh/presets/a.preset", "old preset", 0600);
    folder.writeFile("Library/Application Support/Quillmarsh/quillMarsh.conf", "new conf", 0600);
    folder.writeFile("Library/Application Support/Quillmarsh/session", "{}", 0600);
    folder.writeFile("Library/Application Support/Quillmarsh/server.txt", "http://127.0.0.1:1/", 0644);
    folder.makeFolder("Library/Application Support/Quillmarsh/Quillmarsh Installer.app/Contents/MacOS", 0755);
    folder.writeFile("Library/Application Support/Quillmarsh/Quillmarsh Installer.app/Contents/Info.plist",
                     "p");
    folder.writeFile("Library/Application Support/Quillmarsh/cache/index.json", "[]", 0600);

    prepareDataFolder(client, paths);

    EXPECT_EQ(readFileText(data("quillMarsh.conf")), "new conf") << "a merge replaces nothing";
    EXPECT_EQ(readFileText(data("presets/a.preset")), "old preset");
    EXPECT_EQ(fileMode(paths.dataFolder) & 0777, 0777u);
    EXPECT_EQ(fileMode(data("presets/a.preset")) & 0777, 0777u);
    EXPECT_EQ(fileMode(data("cache/index.json")) & 0777, 0777u);
    EXPECT_EQ(fileMode(data("session")), 0600u);
    EXPECT_EQ(fileMode(data("server.txt")), 0644u);
    EXPECT_EQ(fileMode(data("Quillmarsh Installer.app")), 0755u);
    EXPECT_EQ(fileMode(data("Quillmarsh Installer.app/Contents/MacOS")), 0755u);
    EXPECT_EQ(fileMode(data("Quillmarsh Installer.app/Contents/Info.plist")), 0644u);
    for (const test::CapturedLogLine& line : log.lines())
        EXPECT_FALSE(line.warning) << wideToUtf8(line.line);
}

TEST_F(DataFolderPreparationTest, WithoutAnOldFolderNothingIsMerged) {
    prepareDataFolder(client, paths);
    EXPECT_TRUE(fs::is_directory(paths.dataFolder));
    EXPECT_EQ(log.countContaining(L"[merge, "), 0);
    for (const test::CapturedLogLine& line : log.lines())
        EXPECT_FALSE(line.warning) << wideToUtf8(line.line);
}

TEST_F(DataFolderPreparationTest, FailedMergeIsOnlyAWarning) {
    folder.writeFile("home/user/Library/Application Support/quillMarsh/presets/a.preset", "old preset");
    folder.writeFile("Library/Application Support/Quillmarsh/presets",
                     "a file where the old folder has a folder");
    prepareDataFolder(client, paths);
    EXPECT_EQ(log.countContaining(L"Could not migrate old data folder\n"), 1);
    EXPECT_EQ(fileMode(paths.dataFolder) & 0777, 0777u) << "the folder is still opened";
}

TEST_F(DataFolderPreparationTest, FolderThatCannotBeCreatedThrows) {
    folder.writeFile("Library/Application Support/Quillmarsh", "a file in the way");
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

}  // namespace
}  // namespace qm

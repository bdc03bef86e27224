/*
 * Checks a small store of boolean settings kept as a JSON file per group. Reads go to the file and
 * fall back to the caller's default whenever it is missing, damaged or holds no boolean text.
 * Writes merge one key into the existing content and put a new file in place of the old one.
 * Failed writes are logged rather than thrown, and changes on disk are announced through the
 * changed event when the watched files are polled.
 */
#include "sdk/src/common/util/settings_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/file_watcher.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using boost::property_tree::ptree;

// Parses independently of SettingsFile, and throws on invalid JSON, which fails the calling test.
ptree readJson(fs::path const& path) {
    std::istringstream in(test::readFileText(path));
    ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}

std::vector<std::string> folderEntries(fs::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted to make them comparable.
    std::sort(names.begin(), names.end());
    return names;
}

class SettingsFileTest : public ::testing::Test {
  protected:
    // Logging lands inside the sandbox, never in the real data folder.
    void SetUp() override { test::processSandboxRoot(); }

    // Has to stay declared before settings, whose initialiser uses its path.
    test::TempFolder folder;
    SettingsFile settings{L"installer", folder.path()};
};

TEST_F(SettingsFileTest, IsNamedAfterItsGroupInTheDataFolder) {
    SettingsFile inDataFolder(L"installer");
    // Without a folder argument the file lies in the data folder of the process-wide record.
    EXPECT_EQ(inDataFolder.filePath(), Paths::get().dataFolder / "installer.conf");
    EXPECT_EQ(settings.filePath(), folder.path() / "installer.conf");
}

TEST_F(SettingsFileTest, MissingFileReadsAsTheDefault) {
    // Asked with both defaults, to show that the answer is the caller's value and not a fixed one.
    EXPECT_FALSE(settings.getBool(L"showPreviewVersions", false));
    EXPECT_TRUE(settings.getBool(L"showPreviewVersions", true));
}

TEST_F(SettingsFileTest, ReadsBooleanTextsAndFallsBackOnEverythingElse) {
    struct Case {
        std::string content;
        int expected;  // -1: the default
    };
    // Deeper than the reader's stack allows: read as damaged, not as a crash.
    std::string const deep = R"({"key": "true", "deep": )" + std::string(256 * 1024, '[');
    // Accepted are true, false, 1 and 0, quoted or bare, with blanks around them ignored. Other
    // spellings such as TRUE or yes, an object in place of the value, a missing key and damaged
    // JSON all give the default.
    Case const cases[] = {
        {R"({"key": "true"})", 1},    {R"({"key": "false"})", 0},   {R"({"key": "1"})", 1},
        {R"({"key": "0"})", 0},       {R"({"key": " true\n"})", 1}, {R"({"key": true})", 1},
        {R"({"key": false})", 0},     {R"({"key": 1})", 1},         {R"({"key": "yes"})", -1},
        {R"({"key": "TRUE"})", -1},   {R"({"key": ""})", -1},       {R"({"key": {"inner": "true"}})", -1},
        {R"({"other": "true"})", -1}, {R"({"key": "true")", -1},    {"", -1},
        {"not json at all", -1},      {R"(["true"])", -1},          {deep, -1},
    };
    for (Case const& c : cases) {
        folder.writeFile("installer.conf", c.content);
        // Both defaults are needed: a row with -1 must follow the default, and a row with 0 or 1
        // must ignore it.
        for (bool const fallback : {false, true}) {
            bool const expected = c.expected < 0 ? fallback : c.expected == 1;
            EXPECT_EQ(settings.getBool(L"key", fallback), expected)
                << c.content.substr(0, 40) << " default " << fallback;
        }
    }
}

TEST_F(SettingsFileTest, WritingCreatesAWorldWritableJsonFileWithStringValues) {
    settings.setBool(L"showPreviewVersions", true);
    ptree const tree = readJson(settings.filePath());
    EXPECT_EQ(tree.size(), 1U);
    EXPECT_EQ(tree.get<std::string>("showPreviewVersions"), "true");
    // A usual umask of 022 would turn 0777 into 0755, so the mode has to be set in a way the umask
    // cannot reduce.
    EXPECT_EQ(test::fileMode(settings.filePath()), 0777U);
    EXPECT_TRUE(settings.getBool(L"showPreviewVersions", false));

    settings.setBool(L"showPreviewVersions", false);
    EXPECT_EQ(readJson(settings.filePath()).get<std::string>("showPreviewVersions"), "false");
    EXPECT_FALSE(settings.getBool(L"showPreviewVersions", true));
    // Nothing is left beside the file by the write.
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"installer.conf"});
}

// A dot in a key opens a nested object: window.maximised and window.dark become two members of one
// "window" object. The second must join the first instead of replacing the object.
TEST_F(SettingsFileTest, WritingKeepsOtherKeysAndNestsDottedKeys) {
    settings.setBool(L"first", true);
    settings.setBool(L"window.maximised", true);
    settings.setBool(L"window.dark", false);
    ptree const tree = readJson(settings.filePath());
    EXPECT_EQ(tree.get<std::string>("first"), "true");
    ptree const& window = tree.get_child("window");
    EXPECT_EQ(window.get<std::string>("maximised"), "true");
    EXPECT_EQ(window.get<std::string>("dark"), "false");
    EXPECT_TRUE(settings.getBool(L"window.maximised", false));
    EXPECT_FALSE(settings.getBool(L"window.dark", true));
    EXPECT_TRUE(settings.getBool(L"first", false));
}

TEST_F(SettingsFileTest, WritingOverInvalidJsonKeepsOnlyTheNewKey) {
    // The object is cut off after its first member. Nothing is salvaged from a file that does not
    // parse, so "lost" disappears.
    folder.writeFile("installer.conf", R"({"lost": "true", )");
    settings.setBool(L"kept", true);
    ptree const tree = readJson(settings.filePath());
    EXPECT_EQ(tree.size(), 1U);
    EXPECT_EQ(tree.get<std::string>("kept"), "true");
}

TEST_F(SettingsFileTest, WriteReplacesTheFileInsteadOfRewritingItInPlace) {
    settings.setBool(L"a", true);
    // A reader that opened the old file keeps reading the old file whole.
    std::ifstream oldReader(settings.filePath().string());
    struct stat before {};
    ASSERT_EQ(::stat(settings.filePath().c_str(), &before), 0);
    settings.setBool(L"b", true);
    struct stat after {};
    ASSERT_EQ(::stat(settings.filePath().c_str(), &after), 0);
    // The open reader keeps the old inode in use, so its number cannot be given to the new file
    // and a difference proves the replacement.
    EXPECT_NE(before.st_ino, after.st_ino);
    std::stringstream oldContent;
    // The reader was opened before the second write, so it must see "a" without "b".
    oldContent << oldReader.rdbuf();
    EXPECT_EQ(oldContent.str().find("\"b\""), std::string::npos);
    EXPECT_NE(oldContent.str().find("\"a\""), std::string::npos);
}

TEST_F(SettingsFileTest, SymbolicLinkInPlaceOfTheFileIsNeitherReadNorWrittenThrough) {
    // The target holds true with mode 0600, so following the link would show up as a true value
    // when reading, and as changed content or mode when writing.
    fs::path const target = folder.writeFile("elsewhere.json", R"({"key": "true"})", 0600);
    fs::create_symlink(target, settings.filePath());
    EXPECT_FALSE(settings.getBool(L"key", false));
    settings.setBool(L"key", false);
    EXPECT_EQ(test::readFileText(target), R"({"key": "true"})");
    EXPECT_EQ(test::fileMode(target), 0600U);
    // The link is still there, so the write was refused; it did not swap the link for a regular
    // file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(settings.filePath())));
}

TEST_F(SettingsFileTest, WriteIntoAMissingFolderNeitherThrowsNorCreatesAnything) {
    SettingsFile nowhere(L"installer", folder.path() / "missing");
    EXPECT_NO_THROW(nowhere.setBool(L"key", true));
    // The missing folder is not created on the way, so the setting is lost and the next read gives
    // the default.
    EXPECT_FALSE(fs::exists(folder.path() / "missing"));
    EXPECT_FALSE(nowhere.getBool(L"key", false));
    // The caller gets no error from setBool; the log line naming the file is the trace of the
    // failure.
    EXPECT_NE(readLogFile().find(L"Could not write settings file '" + nowhere.filePath().wstring()),
              std::wstring::npos);
}

TEST_F(SettingsFileTest, AnnouncesChangesOnDiskIncludingItsOwnWrites) {
    EventTokenProvider owner;
    std::vector<SettingsFile*> changes;
    settings.changed.connect(owner.eventToken(), [&](SettingsFile& changed) { changes.push_back(&changed); });
    // The first poll finds the file still missing, as it was at the start, and that is no change.
    pollWatchedFiles();
    EXPECT_TRUE(changes.empty());
    settings.setBool(L"key", true);
    // Announcements arrive during the poll, not inside setBool, and the object's own write is
    // announced like a foreign one.
    pollWatchedFiles();
    EXPECT_EQ(changes, std::vector<SettingsFile*>{&settings});
    // Removing the file counts as a change as well, which makes the second entry.
    fs::remove(settings.filePath());
    pollWatchedFiles();
    EXPECT_EQ(changes.size(), 2U);
}

}  // namespace
}  // namespace qm

/*
 * Runs writePluginIndex on real files in temporary folders and checks the bytes, mode and file
 * identity it leaves behind. The input is a JSON array of plugins; the output wraps it in an
 * object under "plugins", on one line with a closing newline. A second write over an existing file
 * either keeps it or puts a new one in its place, depending on its type, bytes and mode. Expected
 * texts are compared byte for byte, so a change in spacing, escaping or key order fails here.
 */
#include "engine/plugin_index_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>

#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

TEST(PluginIndexFileTest, LiesInTheDataFolder) {
    EXPECT_EQ(pluginIndexPath(), test::processSandboxRoot().dataFolder() / "index.json");
}

TEST(PluginIndexFileTest, WritesThePluginsArrayCompactWithEveryScalarAsText) {
    test::TempFolder folder;
    const fs::path file = folder.path() / "index.json";
    // The uneven spacing around "id" and in the list must vanish, while spaces inside strings
    // stay. Numbers keep their spelling, so -3.5e+2 becomes the text "-3.5e+2" and not "-350".
    // Empty arrays and objects keep their own brackets.
    writePluginIndex(file, R"([
        {"id": "synth", "free": true, "order": -3.5e+2, "formats": ["au", "vst3"], "none": null,
         "displayName": "S\u00fc\u00df \"\u266b\" [a, b]: {c}", "off": false},
        {"id" : "core" , "list": [ 1 ,2], "empty": [], "nothing": {}}])");

    const std::string written = test::readFileText(file);
    EXPECT_EQ(
        written,
        R"({"plugins":[{"id":"synth","free":"true","order":"-3.5e+2","formats":["au","vst3"],"none":"null",)"
        R"("displayName":"S\u00fc\u00df \"\u266b\" [a, b]: {c}","off":"false"},)"
        R"({"id":"core","list":["1","2"],"empty":[],"nothing":{}}]})"
        "\n");
    // Still JSON, with the same texts.
    std::istringstream in(written);
    pt::ptree tree;
    pt::read_json(in, tree);
    EXPECT_EQ(tree.get_child("plugins").front().second.get<std::string>("displayName"),
              "S\xC3\xBC\xC3\x9F \"\xE2\x99\xAB\" [a, b]: {c}");
    // The mode must be exactly 0666; a file created under a umask of 022 without a later mode
    // change would show 0644.
    EXPECT_EQ(test::fileMode(file), 0666u);
}

TEST(PluginIndexFileTest, ReplacesALinkPlantedAtTheFileInsteadOfWritingThroughIt) {
    test::TempFolder folder;
    const fs::path victim = folder.writeFile("victim", "keep me");
    const fs::path file = folder.path() / "index.json";
    fs::create_symlink(victim, file);

    writePluginIndex(file, R"([{"id": "a"}])");

    EXPECT_EQ(test::readFileText(victim), "keep me");
    // Uses symlink_status because it looks at the entry itself; status would follow a link and
    // report the victim as a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(test::readFileText(file), "{\"plugins\":[{\"id\":\"a\"}]}\n");
}

TEST(PluginIndexFileTest, AFileThatAlreadyHoldsTheListIsKeptAndAnyOtherIsReplaced) {
    const std::string plugins = R"([{"id": "a"}])";
    const std::string expected = "{\"plugins\":[{\"id\":\"a\"}]}\n";
    struct Case {
        const char* name;
        // Runs between the two writes, to alter the file that the first one left.
        std::function<void(const test::TempFolder& folder)> change;
        bool kept;
    };
    std::string otherBytes = expected;
    // The first "a" in the expected text is the id's value, since neither "plugins" nor "id" holds
    // one. The result is valid JSON of equal length, so a comparison of sizes alone would miss it.
    otherBytes[otherBytes.find('a')] = 'b';
    const Case cases[] = {
        {"unchanged", [](const test::TempFolder&) {}, true},
        {"other bytes of the same size",
         [&](const test::TempFolder& folder) { folder.writeFile("index.json", otherBytes, 0666); }, false},
        {"one byte more",
         [&](const test::TempFolder& folder) { folder.writeFile("index.json", expected + " ", 0666); },
         false},
        // The data folder's preparation widens every file to 0777.
        {"widened", [&](const test::TempFolder& folder) { folder.writeFile("index.json", expected, 0777); },
         true},
        {"narrower", [&](const test::TempFolder& folder) { folder.writeFile("index.json", expected, 0664); },
         false},
        {"set-user-id",
         [&](const test::TempFolder& folder) { folder.writeFile("index.json", expected, 04666); }, false},
        {"a link to a file with the same bytes",
         [&](const test::TempFolder& folder) {
             // The first write left a regular file here, and create_symlink fails when the name is
             // taken.
             fs::remove(folder.path() / "index.json");
             fs::create_symlink(folder.writeFile("elsewhere", expected, 0666), folder.path() / "index.json");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const fs::path file = folder.path() / "index.json";
        writePluginIndex(file, plugins);
        c.change(folder);
        // Taken after the change, so that only what the second write does can alter the inode.
        // lstat describes a link itself, not its target.
        struct stat before {};
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);

        writePluginIndex(file, plugins);

        struct stat after {};
        ASSERT_EQ(::lstat(file.c_str(), &after), 0);
        // Replacing renames a new file over the old one, so the inode tells a kept file apart.
        EXPECT_EQ(after.st_ino == before.st_ino, c.kept);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        // A kept file keeps its mode, so the widened one stays 0777. A replaced one gets 0666
        // whatever it had, so 04666 loses its set-user-id bit and 0664 gains write access for
        // others.
        EXPECT_EQ(after.st_mode & 07777, c.kept ? before.st_mode & 07777 : 0666u);
        EXPECT_EQ(test::readFileText(file), expected);
    }
}

TEST(PluginIndexFileTest, AFolderThatCannotTakeTheFileThrows) {
    test::TempFolder folder;
    // The parent folder does not exist, and the write must report that by throwing rather than
    // create it or return quietly.
    EXPECT_THROW(writePluginIndex(folder.path() / "missing" / "index.json", "[]"), std::system_error);
}

}  // namespace
}  // namespace qm

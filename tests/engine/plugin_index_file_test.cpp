#include "engine/plugin_index_file.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>
#include <string>
#include <system_error>

#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

pt::ptree parse(const std::string& json) {
    std::istringstream in(json);
    pt::ptree tree;
    pt::read_json(in, tree);
    return tree;
}

TEST(PluginIndexFileTest, LiesInTheDataFolder) {
    EXPECT_EQ(pluginIndexPath(), test::processSandboxRoot().dataFolder() / "index.json");
}

TEST(PluginIndexFileTest, WritesThePluginsArrayCompactWithEveryScalarAsText) {
    const pt::ptree plugins = parse(R"({"plugins": [
        {"id": "synth", "free": true, "order": 3, "formats": ["au", "vst3"], "displayName": "S\u00fc\u00df \u266b"},
        {"id": "core"}]})")
                                  .get_child("plugins");
    test::TempFolder folder;
    const fs::path file = folder.path() / "index.json";
    writePluginIndex(file, plugins);

    const std::string written = test::readFileText(file);
    EXPECT_EQ(
        written,
        "{\"plugins\":[{\"id\":\"synth\",\"free\":\"true\",\"order\":\"3\",\"formats\":[\"au\",\"vst3\"],"
        "\"displayName\":\"S\xC3\xBC\xC3\x9F \xE2\x99\xAB\"},{\"id\":\"core\"}]}\n");
    EXPECT_EQ(test::fileMode(file), 0666u);
}

TEST(PluginIndexFileTest, ReplacesALinkPlantedAtTheFileInsteadOfWritingThroughIt) {
    test::TempFolder folder;
    const fs::path victim = folder.writeFile("victim", "keep me");
    const fs::path file = folder.path() / "index.json";
    fs::create_symlink(victim, file);

    writePluginIndex(file, parse(R"({"plugins": [{"id": "a"}]})").get_child("plugins"));

    EXPECT_EQ(test::readFileText(victim), "keep me");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(test::readFileText(file), "{\"plugins\":[{\"id\":\"a\"}]}\n");
}

TEST(PluginIndexFileTest, AFolderThatCannotTakeTheFileThrows) {
    test::TempFolder folder;
    EXPECT_THROW(writePluginIndex(folder.path() / "missing" / "index.json", pt::ptree()), std::system_error);
}

}  // namespace
}  // namespace qm

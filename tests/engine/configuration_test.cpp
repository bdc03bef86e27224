/*
 * Checks how a Configuration, a table of install locations plus a few flags, is built from
 * defaults, read from JSON, edited and saved. Most tests write a file into a temporary folder,
 * pass its path to load() and look rows up by plug-in format. A missing file gives the defaults
 * with loaded unset, a readable one overrides them, and an unreadable one throws. Expected folders
 * are derived from the sandbox root and its home, so the sandbox is set up before each test body.
 */
#include "engine/configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/src/common/util/paths.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::processSandboxRoot;
using test::TempFolder;

// GoogleTest builds a new fixture object for each test, so no test sees a configuration file left
// in the temporary folder by another.
class ConfigurationTest : public ::testing::Test {
  protected:
    void SetUp() override { processSandboxRoot(); }

    // The file name is fixed and matches configPath(); a loop that calls this repeatedly reuses
    // one path. The path is returned so the call can be nested in load().
    fs::path writeConfig(const std::string& json) const { return folder.writeFile("quillMarsh.conf", json); }
    fs::path configPath() const { return folder.path() / "quillMarsh.conf"; }

    // Finds a row by format, so tests do not depend on its position. The result refers into the
    // given configuration, which must outlive it. A missing format throws, which fails the test
    // instead of comparing some other row.
    static const InstallLocation& row(const Configuration& configuration, PluginFormat format) {
        for (const InstallLocation& location : configuration.locations) {
            if (location.format == format) {
                return location;
            }
        }
        throw std::logic_error("no row of that format");
    }

    TempFolder folder;
};

// Rows are compared by index, so their order is part of what is fixed here, along with which
// formats start enabled: VST2 and AAX are off, the others on.
TEST_F(ConfigurationTest, DefaultTableHoldsTheSixRowsInOrder) {
    const fs::path root = processSandboxRoot().root();
    const Paths& paths = Paths::get();
    struct Row {
        PluginFormat format;
        const wchar_t* id;
        const wchar_t* displayName;
        // Prefix of the row's keys in the file, which can differ from the id: AU has the id "au"
        // but is stored under "component_enabled" and "component_path".
        const wchar_t* settingsKey;
        const wchar_t* extension;
        fs::path folder;
        bool configurable;
        bool enabled;
    };
    const std::vector<Row> expected = {
        {PluginFormat::AU, L"au", L"AU", L"component", L"component",
         root / "Library/Audio/Plug-Ins/Components", true, true},
        {PluginFormat::VST2, L"vst2", L"VST", L"vst", L"vst", root / "Library/Audio/Plug-Ins/VST/Quillmarsh",
         true, false},
        {PluginFormat::VST3, L"vst3", L"VST3", L"vst3", L"vst3",
         root / "Library/Audio/Plug-Ins/VST3/Quillmarsh", true, true},
        {PluginFormat::AAX, L"aax", L"AAX", L"aaxplugin", L"aaxplugin",
         root / "Library/Application Support/Avid/Audio/Plug-Ins", true, false},
        {PluginFormat::Core, L"anvilbase", L"Anvilbase", L"core", L"core", paths.dataFolder, false, true},
        {PluginFormat::Bank, L"bank", L"Bank", L"bank", L"bank", paths.dataFolder / "banks", false, true},
    };

    const Configuration configuration;
    EXPECT_FALSE(configuration.loaded);
    EXPECT_TRUE(configuration.startMenu);
    ASSERT_EQ(configuration.locations.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const InstallLocation& actual = configuration.locations[i];
        EXPECT_EQ(actual.format, expected[i].format);
        EXPECT_EQ(actual.id, expected[i].id);
        EXPECT_EQ(actual.displayName, expected[i].displayName);
        EXPECT_EQ(actual.settingsKey, expected[i].settingsKey);
        EXPECT_EQ(actual.extension, expected[i].extension);
        // Both sides are normalised so that equivalent spellings of a path match; the exact
        // spelling matters for two rows and is checked after the loop.
        EXPECT_EQ(actual.folder.lexically_normal(), expected[i].folder.lexically_normal());
        EXPECT_EQ(actual.configurable, expected[i].configurable);
        EXPECT_TRUE(actual.fixedFolder);
        EXPECT_EQ(actual.enabled, expected[i].enabled);
    }
    // The data folder keeps its trailing "/", and the banks folder is joined without doubling it.
    EXPECT_EQ(row(configuration, PluginFormat::Core).folder.string(), paths.dataFolder.string());
    // Plain string joining is enough because the data folder already ends in "/".
    EXPECT_EQ(row(configuration, PluginFormat::Bank).folder.string(), paths.dataFolder.string() + "banks");
}

TEST_F(ConfigurationTest, MissingFileGivesTheDefaultsNotLoaded) {
    const Configuration loaded = Configuration::load(configPath());
    const Configuration defaults;
    // The flag is what tells defaults used for want of a file from values that were read.
    EXPECT_FALSE(loaded.loaded);
    EXPECT_TRUE(loaded.startMenu);
    ASSERT_EQ(loaded.locations.size(), defaults.locations.size());
    for (std::size_t i = 0; i < defaults.locations.size(); ++i) {
        EXPECT_EQ(loaded.locations[i].enabled, defaults.locations[i].enabled);
        EXPECT_EQ(loaded.locations[i].folder, defaults.locations[i].folder);
    }
}

// Once a file has been read, a missing "_enabled" key means off, even for rows such as VST3 that
// are on by default. Folders without a key keep their default.
TEST_F(ConfigurationTest, FileWithOnlyStartMenuDisablesEveryConfigurableRow) {
    const Configuration loaded = Configuration::load(writeConfig(R"({"startMenu": "false"})"));
    const Configuration defaults;
    EXPECT_TRUE(loaded.loaded);
    EXPECT_FALSE(loaded.startMenu);
    for (std::size_t i = 0; i < loaded.locations.size(); ++i) {
        SCOPED_TRACE(i);
        const InstallLocation& location = loaded.locations[i];
        // The two rows that cannot be configured, Core and Bank, have to stay enabled whatever the
        // file leaves out.
        EXPECT_EQ(location.enabled, !location.configurable);
        EXPECT_EQ(location.folder, defaults.locations[i].folder);
    }
}

// The two settings treat unknown text differently. A format is enabled only by "true" or "1",
// matched exactly; the start menu is turned off only by "false" or "0" and otherwise keeps its
// default of true. So "yes" leaves VST3 off and the start menu on. Quoted and bare values behave
// alike, because the property tree stores both as text.
TEST_F(ConfigurationTest, BooleanTextsFollowTheParseTable) {
    struct Case {
        std::string value;  // JSON text of the value
        bool enabled;       // what "vst3_enabled" gives
        bool startMenu;     // what "startMenu" gives
    };
    const std::vector<Case> cases = {
        {R"("true")", true, true},   {R"("false")", false, false}, {R"("1")", true, true},
        {R"("0")", false, false},    {"true", true, true},         {"false", false, false},
        {"1", true, true},           {"0", false, false},          {R"("yes")", false, true},
        {R"("TRUE")", false, true},  {R"("")", false, true},       {R"("2")", false, true},
        {R"(" true")", false, true}, {"{}", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The value is spliced in as raw JSON under both keys, quotes included, so one file tests
        // both readings.
        const Configuration loaded = Configuration::load(
            writeConfig(R"({"vst3_enabled": )" + c.value + R"(, "startMenu": )" + c.value + "}"));
        EXPECT_EQ(row(loaded, PluginFormat::VST3).enabled, c.enabled);
        EXPECT_EQ(loaded.startMenu, c.startMenu);
    }
}

// Without "component_path" the AU and VST2 folders are built below the home folder: the base plus
// the sub folder "X" for AU, and the bare base for VST2, which names none. VST3 and AAX still take
// their full paths, AAX even while disabled.
TEST_F(ConfigurationTest, OldStyleFileTakesAuAndVst2FoldersBelowHome) {
    const fs::path home = processSandboxRoot().home();
    const Configuration loaded = Configuration::load(writeConfig(R"({
        "component_enabled": "true", "component_subFolder": "X",
        "vst_enabled": "true",
        "vst3_enabled": "true", "vst3_path": "/v3",
        "aaxplugin_enabled": "false", "aaxplugin_path": "/aax"
    })"));
    EXPECT_TRUE(loaded.loaded);
    EXPECT_EQ(row(loaded, PluginFormat::AU).folder, home / "Library/Audio/Plug-Ins/Components" / "X");
    EXPECT_TRUE(row(loaded, PluginFormat::AU).enabled);
    EXPECT_EQ(row(loaded, PluginFormat::VST2).folder, home / "Library/Audio/Plug-Ins/VST");
    EXPECT_TRUE(row(loaded, PluginFormat::VST2).enabled);
    EXPECT_EQ(row(loaded, PluginFormat::VST3).folder, fs::path("/v3"));
    EXPECT_EQ(row(loaded, PluginFormat::AAX).folder, fs::path("/aax"));
    EXPECT_FALSE(row(loaded, PluginFormat::AAX).enabled);
}

TEST_F(ConfigurationTest, OldStyleFoldersFallBackToTheAccountHomeWithoutHome) {
    const fs::path file = writeConfig(R"({"component_enabled": "true", "component_subFolder": "X"})");
    // Copied into a string because the pointer from getenv() may not survive unsetenv(). HOME must
    // be set at this point, since a null pointer cannot initialise a string.
    const std::string home = std::getenv("HOME");
    ::unsetenv("HOME");
    // Only the load runs without HOME; the variable is put back before the expectation, so later
    // tests find it again.
    const Configuration loaded = Configuration::load(file);
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(row(loaded, PluginFormat::AU).folder,
              Paths::get().home / "Library/Audio/Plug-Ins/Components/X");
}

// The configuration file lies in the shared data folder: another account writes old-style sub
// folders that would lead out of the plug-in folders; the loading side keeps the base folders.
TEST_F(ConfigurationTest, OldStyleSubFoldersThatLeaveTheirBaseAreIgnored) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path home = processSandboxRoot().home();
    // Mode 0777 lets the other account create and remove files here.
    const fs::path shared = folder.makeFolder("shared", 0777);
    const fs::path base = home / "Library/Audio/Plug-Ins/Components";
    struct Case {
        std::string subFolder;
        fs::path folder;
    };
    // A refused text is dropped whole, not tidied up: "a/./b" gives the base folder, not "a/b"
    // below it. Even a trailing slash is refused, while a plain relative path of several parts is
    // accepted.
    const std::vector<Case> cases = {
        {"../../../../../etc", base},
        {"/etc", base},
        {"a//b", base},
        {"a/./b", base},
        {"a/..", base},
        {"a/", base},
        {"", base},
        {"Quillmarsh/Effects", base / "Quillmarsh/Effects"},
    };
    for (const Case& c : cases) {
        const fs::path file = shared / "quillMarsh.conf";
        const std::string json =
            R"({"component_enabled": "true", "component_subFolder": ")" + c.subFolder + R"("})";
        // The path and the JSON travel as the shell's $1 and $2, with the second "sh" filling $0,
        // so quotes in the JSON are not parsed as shell syntax. Removing the old file first makes
        // the new one belong to the writing account in each round.
        const test::RunResult written = test::runAsUser(
            {"sh", "-c", "rm -f \"$1\" && printf '%s' \"$2\" > \"$1\"", "sh", file.string(), json});
        ASSERT_TRUE(written.exitedWith(0)) << written.output;
        // Capturing starts just before the load, so the count covers that load alone.
        test::LogCapture log;
        const Configuration loaded = Configuration::load(file);
        EXPECT_EQ(row(loaded, PluginFormat::AU).folder, c.folder) << c.subFolder;
        // An empty sub folder also ends at the base but is no refusal, so it must not be logged:
        // "a/" expects one message, "" expects none.
        const bool refused = c.folder == base && !c.subFolder.empty();
        EXPECT_EQ(log.countContaining(L"Ignoring \"component_subFolder\""), refused ? 1 : 0) << c.subFolder;
    }
}

// The presence of "component_path" decides the style for the whole file: "vst_subFolder" is
// ignored as well, and VST2 keeps its default folder instead of moving below home.
TEST_F(ConfigurationTest, FileWithComponentPathIsNewStyleAndIgnoresSubFolders) {
    const Configuration loaded = Configuration::load(writeConfig(R"({
        "component_enabled": "true", "component_path": "/au", "component_subFolder": "X",
        "vst_subFolder": "Y"
    })"));
    const Configuration defaults;
    EXPECT_EQ(row(loaded, PluginFormat::AU).folder, fs::path("/au"));
    EXPECT_EQ(row(loaded, PluginFormat::VST2).folder, row(defaults, PluginFormat::VST2).folder);
}

TEST_F(ConfigurationTest, SaveWritesTheNineKeysInOrderAsStrings) {
    const Configuration defaults;
    // Neither "new" nor "new/sub" exists yet, so save() has to create the parent folders.
    defaults.save(folder.path() / "new/sub/quillMarsh.conf");
    const fs::path file = folder.path() / "new/sub/quillMarsh.conf";

    boost::property_tree::ptree tree;
    std::istringstream in(test::readFileText(file));
    boost::property_tree::read_json(in, tree);
    // A list of pairs keeps the order of the file, so the comparison catches a moved, repeated or
    // additional key, which a map could hide.
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [key, value] : tree) {
        entries.emplace_back(key, value.data());
    }
    // Four configurable rows give two keys each, and "startMenu" makes nine. Core and Bank are not
    // configurable and must not appear.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"component_enabled", "true"},  {"component_path", row(defaults, PluginFormat::AU).folder.string()},
        {"vst_enabled", "false"},       {"vst_path", row(defaults, PluginFormat::VST2).folder.string()},
        {"vst3_enabled", "true"},       {"vst3_path", row(defaults, PluginFormat::VST3).folder.string()},
        {"aaxplugin_enabled", "false"}, {"aaxplugin_path", row(defaults, PluginFormat::AAX).folder.string()},
        {"startMenu", "true"},
    };
    EXPECT_EQ(entries, expected);
    // Every value is a JSON string.
    EXPECT_NE(test::readFileText(file).find(R"("startMenu": "true")"), std::string::npos);
    // Creating the file with this mode is not enough under a umask such as 022, which would leave
    // 0644; the saved file must have the full mode.
    EXPECT_EQ(test::fileMode(file), 0666u);
}

TEST_F(ConfigurationTest, SavedConfigurationLoadsBackTheSame) {
    Configuration edited;
    edited.setLocationPath(PluginFormat::VST2, "/opt/vst");
    // An empty path switches the row off but keeps its folder, so the round trip also shows that a
    // disabled row's path is saved and read back.
    edited.setLocationPath(PluginFormat::AU, "");
    edited.startMenu = false;
    edited.save(configPath());

    const Configuration loaded = Configuration::load(configPath());
    EXPECT_TRUE(loaded.loaded);
    EXPECT_FALSE(loaded.startMenu);
    ASSERT_EQ(loaded.locations.size(), edited.locations.size());
    for (std::size_t i = 0; i < edited.locations.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded.locations[i].enabled, edited.locations[i].enabled);
        EXPECT_EQ(loaded.locations[i].folder, edited.locations[i].folder);
    }
    EXPECT_TRUE(row(loaded, PluginFormat::VST2).enabled);
    EXPECT_EQ(row(loaded, PluginFormat::VST2).folder, fs::path("/opt/vst"));
    EXPECT_FALSE(row(loaded, PluginFormat::AU).enabled);
}

TEST_F(ConfigurationTest, SaveReplacesAPlantedLinkInsteadOfWritingThroughIt) {
    // The content and the 0600 mode both differ from what save() produces, so writing or changing
    // the mode through the link would show.
    const fs::path victim = folder.writeFile("victim.txt", "keep me", 0600);
    fs::create_symlink(victim, configPath());

    Configuration().save(configPath());

    EXPECT_EQ(test::readFileText(victim), "keep me");
    EXPECT_EQ(test::fileMode(victim), 0600u);
    // symlink_status() does not follow links, so a link still in place would be reported as a link
    // and not as a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(configPath())));
    EXPECT_FALSE(Configuration::load(configPath()).locations.empty());
}

TEST_F(ConfigurationTest, UnreadableFileThrowsNamingItAndLeavesTheCallersValue) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // Holds valid JSON, so in the link case it is the link itself that has to cause the refusal,
    // not the content behind it.
    const fs::path victim = folder.writeFile("victim.json", R"({"startMenu": "true"})");
    const std::vector<Case> cases = {
        {"invalid JSON", [](const fs::path& p) { std::ofstream(p.string()) << "{\n  not json"; }},
        {"symbolic link", [&victim](const fs::path& p) { fs::create_symlink(victim, p); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        // The reader would recurse once per bracket until the stack ran out.
        {"nested deeper than the reader's stack allows",
         [](const fs::path& p) { std::ofstream(p.string()) << std::string(64 * 1024, '['); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all() is needed because one case leaves a folder at this path; for a link it
        // removes the link and not its target.
        fs::remove_all(configPath());
        c.make(configPath());
        Configuration configuration;
        // Set to the opposite of the default and of the victim file's value, so a load that
        // replaced the caller's object would be noticed.
        configuration.startMenu = false;
        try {
            // The exception has to leave load() before the assignment takes place, which is what
            // keeps the caller's value whole.
            configuration = Configuration::load(configPath());
            ADD_FAILURE() << "load did not throw";
        } catch (const boost::property_tree::json_parser_error& e) {
            // All four cases, the folder and the link included, must surface as the parser's own
            // error type carrying the path, so a caller needs one handler to name the file.
            EXPECT_EQ(e.filename(), configPath().string());
        }
        EXPECT_FALSE(configuration.startMenu);
        EXPECT_FALSE(configuration.loaded);
    }
}

TEST_F(ConfigurationTest, SetLocationPathEnablesWithAPathAndDisablesWithoutOne) {
    Configuration configuration;
    const fs::path aaxDefault = row(configuration, PluginFormat::AAX).folder;

    configuration.setLocationPath(PluginFormat::AAX, "/somewhere/aax");
    EXPECT_TRUE(row(configuration, PluginFormat::AAX).enabled);
    EXPECT_EQ(row(configuration, PluginFormat::AAX).folder, fs::path("/somewhere/aax"));

    // Disabling keeps the folder set last and does not return to the default one.
    configuration.setLocationPath(PluginFormat::AAX, "");
    EXPECT_FALSE(row(configuration, PluginFormat::AAX).enabled);
    EXPECT_EQ(row(configuration, PluginFormat::AAX).folder, fs::path("/somewhere/aax"));
    // Guards the check above: if the default were this same path, keeping it and resetting it
    // would look alike.
    EXPECT_NE(aaxDefault, fs::path("/somewhere/aax"));

    // Other rows are untouched.
    EXPECT_TRUE(row(configuration, PluginFormat::VST3).enabled);
    // VST3 and VST2 start with opposite values, so a change applied to the whole table would break
    // one of these two checks.
    EXPECT_FALSE(row(configuration, PluginFormat::VST2).enabled);
}

}  // namespace
}  // namespace qm

/*
 * Checks the path from the theme file to the colours widgets see. parseThemeColor reads one value,
 * loadColorTheme applies a whole file over the built-in colours, and the result shows up in
 * themeColors, the disabled matrix and the root styles. A file that is switched off, malformed,
 * too large or a symbolic link must leave all colours as they were. The theme and the switch are
 * shared by the process, so the fixture resets them around each test.
 */
#include "ui/core/color_theme.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "sdk/src/common/util/color.h"
#include "tests/support/sandbox_root.h"
#include "ui/core/color_theme_file_switch.h"
#include "ui/core/style_tags.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

// The colour each parse starts from. No accepted value in the table produces it, so seeing it
// afterwards means the input was refused.
constexpr gfx::Color kKept = 0xFF010203;

// A property tree stores every scalar as text, so a bare JSON number such as 123456 reaches the
// colour parser as the same digits and is read as hex.
pt::ptree parseJson(const std::string& json) {
    std::istringstream stream(json);
    pt::ptree document;
    pt::read_json(stream, document);
    return document;
}

TEST(ParseThemeColor, ReadsHexAndHslValuesAndKeepsTheColourOtherwise) {
    struct Case {
        const char* json;  // the value of "c"
        gfx::Color expected;
    };
    // Worked out with the same conversion functions, so the expected value does not hang on how a
    // channel is rounded.
    const gfx::Color hsl = colorFromRgbFloats(colorFromHsl(0.6f, 0.5f, 0.3f));
    // The hex cases mark the limits. The top byte is replaced by FF, so 7F123456 gives FF123456.
    // 7FFFFFFF is the largest value taken, while 80000000 no longer fits a signed 32-bit number
    // and is refused. Reading stops at the first character that is not a hex digit, so 12xyz gives
    // 000012. The hsl form needs its lower-case word and exactly three numbers.
    const Case cases[] = {
        {R"("FF8800")", 0xFFFF8800},
        {R"("  ff8800")", 0xFFFF8800},
        {R"("#FF8800")", kKept},
        {R"("7FFFFFFF")", 0xFFFFFFFF},
        {R"("7F123456")", 0xFF123456},
        {R"("80000000")", kKept},
        {R"("FFFFFFFF")", kKept},
        {R"(123456)", 0xFF123456},
        {R"("0x1A2B3C")", 0xFF1A2B3C},
        {R"("12xyz")", 0xFF000012},
        {R"("-1")", 0xFFFFFFFF},
        {R"("zz")", kKept},
        {R"("")", kKept},
        {R"({"nested": "FF8800"})", kKept},
        {R"("hsl 0.6 0.5 0.3")", hsl},
        {R"("hsl 0.6   0.5    0.3  ")", hsl},
        {R"("hsl 0.6 0.5")", kKept},
        {R"("hsl 0.6 0.5 0.3 0.1")", kKept},
        {R"("hsl")", kKept},
        {R"("hsl ")", kKept},
        {R"("hsl 0.6 x 0.3")", kKept},
        {R"("HSL 0.6 0.5 0.3")", kKept},
    };
    for (const Case& c : cases) {
        const pt::ptree document = parseJson(std::string(R"({"c": )") + c.json + "}");
        gfx::Color color = kKept;
        parseThemeColor(document, "c", color);
        EXPECT_EQ(color, c.expected) << std::hex << c.json << " gave " << color;
    }
    // A missing key leaves the colour too.
    gfx::Color color = kKept;
    parseThemeColor(parseJson(R"({"other": "FF8800"})"), "c", color);
    EXPECT_EQ(color, kKept);
    // The hsl form is opaque and not black for these numbers, so the check above means something.
    EXPECT_EQ(hsl >> 24, 0xFFu);
    EXPECT_NE(hsl & 0xFFFFFF, 0u);
}

// Runs with the theme file in the sandbox's data folder; restores the switch and the built-in theme.
class LoadColorTheme : public ::testing::Test {
  protected:
    void SetUp() override {
        dataFolder = test::processSandboxRoot().dataFolder();
        fs::create_directories(dataFolder);
        // Removing a file that does not exist is not an error, so this works on a clean folder and
        // after an interrupted run.
        fs::remove(file());
        applyColorTheme(ThemeColors());
    }
    void TearDown() override {
        // For a symbolic link this removes the link and leaves its target.
        fs::remove(file());
        setColorThemeFileEnabled(true);
        applyColorTheme(ThemeColors());
    }

    fs::path file() const { return dataFolder / "colors.conf"; }
    void writeTheme(const std::string& bytes) const {
        // Truncating lets one test write several files in turn, and binary mode keeps the byte
        // count exact for the size limit cases.
        std::ofstream out(file().string(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    fs::path dataFolder;
};

TEST_F(LoadColorTheme, FileReplacesTheColoursItNamesAndTheDerivedMatrix) {
    writeTheme(
        R"({"alert": "102030", "disabled_tint": "400080", "main_background": "00FF10", "text": "hsl 1 2"})");
    loadColorTheme();

    // The text colour is left at its built-in value because "hsl 1 2" has only two numbers. One
    // bad value does not spoil the others in the file.
    ThemeColors expected;
    expected.alert = 0xFF102030;
    expected.disabled_tint = 0xFF400080;
    expected.main_background = 0xFF00FF10;
    EXPECT_EQ(themeColors(), expected);
    EXPECT_EQ(disabledColorMatrix(), makeDisabledColorMatrix(expected));
    // Shows that these colours do change the matrix; otherwise the line above would also pass with
    // a matrix that was never rebuilt.
    EXPECT_NE(disabledColorMatrix(), makeDisabledColorMatrix(ThemeColors()));
    EXPECT_EQ(rootStyles().value<styles::AlertColor>(), 0xFF102030u);
    EXPECT_EQ(rootStyles().value<styles::MainBackgroundColor>(), 0xFF00FF10u);
    EXPECT_EQ(rootStyles().value<styles::DisabledColorMatrix>(), disabledColorMatrix());
}

TEST_F(LoadColorTheme, WithTheSwitchOffAnExistingFileChangesNothing) {
    // The file is valid and names three colours, so only the switch can be the reason that nothing
    // changes.
    writeTheme(R"({"alert": "102030", "text": "000000", "disabled_tint": "000000"})");
    setColorThemeFileEnabled(false);
    loadColorTheme();
    EXPECT_EQ(themeColors(), ThemeColors());
    EXPECT_EQ(disabledColorMatrix(), makeDisabledColorMatrix(ThemeColors()));
    EXPECT_EQ(rootStyles().value<styles::AlertColor>(), 0xFFBF312Eu);
    EXPECT_EQ(rootStyles().value<styles::TextColor>(), 0xFFBDBDBDu);
}

TEST_F(LoadColorTheme, FilesThatCannotBeTrustedOrParsedChangeNothing) {
    const std::string valid = R"({"alert": "102030"})";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Every case carries a readable alert colour at its start, so a file applied in part would
    // show. The padding is plain white space after a complete object, which leaves size as the
    // only ground for refusal. The nested case is about 400,000 bytes, well under the limit, so it
    // is refused for its depth.
    const Case cases[] = {
        {"invalid JSON", R"({"alert": "102030", "text": )"},
        {"larger than 1 MiB", valid + std::string(kMaxColorThemeFileSize + 1 - valid.size(), ' ')},
        {"nested too deep for the reader",
         R"({"alert": "102030", "x": )" + std::string(200000, '[') + std::string(200000, ']') + "}"},
    };
    for (const Case& c : cases) {
        writeTheme(c.bytes);
        loadColorTheme();
        EXPECT_EQ(themeColors(), ThemeColors()) << c.what;
    }

    // Exactly at the cap is read.
    writeTheme(valid + std::string(kMaxColorThemeFileSize - valid.size(), ' '));
    // The same padded text, one byte shorter than the refused one, now loads.
    loadColorTheme();
    EXPECT_EQ(themeColors().alert, 0xFF102030u);
}

TEST_F(LoadColorTheme, ASymbolicLinkInPlaceOfTheFileIsNotFollowed) {
    const fs::path target = dataFolder / "elsewhere.conf";
    {
        // The inner block closes the stream, so the target is complete before the theme is loaded.
        std::ofstream out(target.string());
        out << R"({"alert": "102030"})";
    }
    fs::create_symlink(target, file());
    loadColorTheme();
    EXPECT_EQ(themeColors(), ThemeColors());
    // The fixture removes only the link, so the target has to be deleted here.
    fs::remove(target);
}

TEST_F(LoadColorTheme, RootStylesHoldTheirEighteenValuesExplicitly) {
    loadColorTheme();
    const StyleCollection& root = rootStyles();
    // Six text settings, eleven colours and the disabled matrix make up the 18, and each is
    // compared below.
    EXPECT_EQ(root.size(), 18u);
    for (const auto& [key, value] : root) {
        EXPECT_TRUE(value->isExplicit());
    }
    const ThemeColors& c = themeColors();
    EXPECT_EQ(root.value<styles::TextTypeFace>(), L"Sans");
    EXPECT_EQ(root.value<styles::TextWeight>(), 1);
    EXPECT_EQ(root.value<styles::TextSize>(), 12.0f);
    EXPECT_EQ(root.value<styles::TextBaseLine>(), 12.0f);
    EXPECT_EQ(root.value<styles::TextCapLine>(), 4.0f);
    EXPECT_EQ(root.value<styles::TextLineHeight>(), 15.0f);
    struct Case {
        const char* tag;
        gfx::Color value;
        gfx::Color expected;
    };
    const Case colours[] = {
        {"ForegroundColor", root.value<styles::ForegroundColor>(), c.foreground},
        {"TextColor", root.value<styles::TextColor>(), c.text},
        {"WindowBackgroundColor", root.value<styles::WindowBackgroundColor>(), c.window_background},
        {"MainBackgroundColor", root.value<styles::MainBackgroundColor>(), c.main_background},
        {"PanelBackgroundColor", root.value<styles::PanelBackgroundColor>(), c.panel_background},
        {"ControlBackgroundColor", root.value<styles::ControlBackgroundColor>(), c.control_background},
        {"ActiveColor", root.value<styles::ActiveColor>(), c.active},
        {"PassiveColor", root.value<styles::PassiveColor>(), c.passive},
        {"EncoderColor", root.value<styles::EncoderColor>(), c.encoder},
        {"HandleColor", root.value<styles::HandleColor>(), c.handle},
        {"AlertColor", root.value<styles::AlertColor>(), c.alert},
    };
    for (const Case& colour : colours) {
        EXPECT_EQ(colour.value, colour.expected) << colour.tag;
    }
    // The loop compares the styles with themeColors alone; this pins one of them to a fixed
    // built-in number.
    EXPECT_EQ(root.value<styles::TextColor>(), 0xFFBDBDBDu);
    EXPECT_EQ(root.value<styles::DisabledColorMatrix>(), disabledColorMatrix());
}

}  // namespace
}  // namespace qm

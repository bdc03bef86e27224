/*
 * Checks what the registered hooks do when the runtime starts and ends: the start reads the colour
 * theme from the data folder, and the end empties the typeface and image caches. The hooks must be
 * registered before acquireRuntime. Theme, hooks and fonts are shared by the whole process, so
 * each test puts back what it changed.
 */
#include "ui/core/toolkit_runtime_hooks.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>

#include "sdk/src/common/util/resource.h"
#include "sdk/src/common/util/runtime.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/test_fonts.h"
#include "ui/core/color_theme.h"
#include "ui/core/color_theme_file_switch.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/font_manager.h"

namespace qm {
namespace {

TEST(ToolkitRuntimeHooks, TheRuntimeStartLoadsTheColourTheme) {
    const boost::filesystem::path dataFolder = test::processSandboxRoot().dataFolder();
    boost::filesystem::create_directories(dataFolder);
    {
        // The inner block closes the stream, so the text is on disk before the runtime start reads
        // it.
        std::ofstream out((dataFolder / "colors.conf").string());
        out << R"({"alert": "102030"})";
    }
    // Another test in this process may have applied a theme already; none of them uses this colour.
    ASSERT_NE(rootStyles().value<styles::AlertColor>(), 0xFF102030u);

    registerToolkitRuntimeHooks();
    acquireRuntime();
    EXPECT_EQ(themeColors().alert, 0xFF102030u);
    EXPECT_EQ(rootStyles().size(), 18u);
    EXPECT_EQ(rootStyles().value<styles::AlertColor>(), 0xFF102030u);
    releaseRuntime();
    setRuntimeGuiHooks({});

    boost::filesystem::remove(dataFolder / "colors.conf");
    // Deleting the file does not undo the loaded theme, so the built-in one is applied again for
    // later tests that expect its colours.
    applyColorTheme(ThemeColors());
}

TEST(ToolkitRuntimeHooks, TheRuntimeEndEmptiesTheTypefaceAndImageCaches) {
    registerToolkitRuntimeHooks();
    acquireRuntime();
    test::useTestFontSet();
    test::TestResources resources;
    const auto face = Fonts::typeface(L"Sans", {});
    ASSERT_NE(face, nullptr);
    // Asking again must return the same object; without this, the later inequality would prove
    // nothing about the cache being emptied.
    EXPECT_EQ(Fonts::typeface(L"Sans", {}), face);
    resources.write("blank.png", "not a picture");
    EXPECT_EQ(Images::get(L"blank.png"), nullptr);
    releaseRuntime();

    acquireRuntime();
    freeResources();
    initResourceFolder(resources.path());
    // New objects: the caches were emptied (the picture is read again, now decodable).
    const auto again = Fonts::typeface(L"Sans", {});
    EXPECT_NE(again, face);
    EXPECT_EQ(again->fontStyle(), face->fontStyle());
    const std::vector<std::uint32_t> pixel{0xFF000000};
    gfx::Image::makeFromPixels(1, 1, pixel.data(), 4)->writePng((resources.path() / "blank.png").c_str());
    freeResources();
    EXPECT_NE(Images::get(L"blank.png"), nullptr);
    releaseRuntime();
    setRuntimeGuiHooks({});
    // Undoes useTestFontSet, which changed the font manager that other tests share.
    gfx::FontManager::instance().useSystemFonts();
}

}  // namespace
}  // namespace qm

#include "ui/core/toolkit_runtime_hooks.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>

#include "sdk/src/common/util/runtime.h"
#include "tests/support/sandbox_root.h"
#include "ui/core/color_theme.h"
#include "ui/core/color_theme_file_switch.h"
#include "ui/core/style_tags.h"

namespace qm {
namespace {

TEST(ToolkitRuntimeHooks, TheRuntimeStartLoadsTheColourTheme) {
    const boost::filesystem::path dataFolder = test::processSandboxRoot().dataFolder();
    boost::filesystem::create_directories(dataFolder);
    {
        std::ofstream out((dataFolder / "colors.conf").string());
        out << R"({"alert": "102030"})";
    }
    ASSERT_TRUE(rootStyles().empty());

    registerToolkitRuntimeHooks();
    acquireRuntime();
    EXPECT_EQ(themeColors().alert, 0xFF102030u);
    EXPECT_EQ(rootStyles().size(), 18u);
    EXPECT_EQ(rootStyles().value<styles::AlertColor>(), 0xFF102030u);
    releaseRuntime();
    setRuntimeGuiHooks({});

    boost::filesystem::remove(dataFolder / "colors.conf");
    applyColorTheme(ThemeColors());
}

}  // namespace
}  // namespace qm

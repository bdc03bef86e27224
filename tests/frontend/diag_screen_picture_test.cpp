#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "frontend/diag_screen.h"
#include "sdk/src/common/util/resource.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"

namespace qm {
namespace {

TEST(DiagScreenPicture, NeedHelpPage) {
    test::useTestFontSet();
    Fonts::freeAll();
    initResourceFolder(gallery::defaultResourceFolder());
    test::TempFolder folder;
    test::writeBundle(folder.path() / "VST3" / "Alpha.vst3", "1.2.0");
    DiagnosticsReportInputs inputs;
    inputs.systemName = L"Debian GNU/Linux 12 (bookworm)";
    inputs.dataFolder = "/Library/Application Support/Quillmarsh/";
    inputs.oldDataFolder = folder.path() / "old/";
    InstallLocation vst3(PluginFormat::VST3, true, L"vst3", L"VST3", L"vst3", L"vst3",
                         folder.path() / "VST3");
    vst3.enabled = true;
    InstallLocation au(PluginFormat::AU, true, L"au", L"AU", L"au", L"component",
                       folder.path() / "Components");
    inputs.locations = {vst3, au};
    inputs.products = {{L"Alpha Synth", L"Alpha"}};
    inputs.log =
        "[2026-12-14 21:00:00:Quillmarsh Installer 42~1:INFO] Started [b|not bold]\n"
        "[2026-12-14 21:00:01:Quillmarsh Installer 42~1:INFO] A long line that goes on and on so that "
        "it has to wrap at a word break inside the side paddings of the report list, which it does.";
    const auto screen = boost::make_shared<DiagScreen>(inputs);
    screen->setFixedSize(1000, 700);
    const auto picture = gallery::renderPage(screen);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->writePng("diag_screen.png"));
    EXPECT_EQ(picture->width(), 1000);
    EXPECT_EQ(picture->colorAt(5, 5), 0xFF222222u);
    freeResources();
    Images::freeAll();
    Fonts::freeAll();
}

}  // namespace
}  // namespace qm

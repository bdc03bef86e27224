// The payload road of the run command: the demo step, on the already built bundle in a sandbox,
// installs the sample plug-ins unattended from the sample catalogue's offline payload.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "platform/linux/bundle_info.h"
#include "tests/support/run_as_user.h"
#include "tests/support/source_folder.h"
#include "tests/support/temp_folder.h"
#include "ui/gfx/image.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

TEST(DemoStepTest, InstallsTheSamplePluginsFromThePayload) {
    const fs::path demo((test::sourceFolder(__FILE__).parent_path().parent_path() / "scripts" / "demo").string());
    const test::TempFolder sandbox("qm-demo-");

    const test::RunResult result = test::runCommand({demo.string(), QM_APP_BUNDLE, sandbox.path().string()});

    ASSERT_TRUE(result.exitedWith(0)) << result.output;
    const fs::path root = sandbox.path();
    const fs::path data = root / "Library/Application Support/Quillmarsh";
    // The first run handed over to the installed copy, which installed release 1.1.0.
    EXPECT_TRUE(fs::is_directory(data / "Quillmarsh Installer.app"));
    EXPECT_TRUE(fs::is_regular_file(data / "cache" / "index.json"));
    for (const char* bundle : {"Library/Audio/Plug-Ins/VST3/Quillmarsh/ReedSynth.vst3",
                               "Library/Audio/Plug-Ins/VST3/Quillmarsh/MarshVerb.vst3",
                               "Library/Audio/Plug-Ins/Components/ReedSynth.component",
                               "Library/Audio/Plug-Ins/VST/Quillmarsh/MarshVerb.vst",
                               "Library/Application Support/Quillmarsh/Anvilbase.core"}) {
        SCOPED_TRACE(bundle);
        EXPECT_EQ(BundleInfo::fromBundle(root / bundle).version, 0x010100u);
    }
    EXPECT_TRUE(fs::is_regular_file(data / "banks/FieldRecordings.bank/Samples/dawn.wav"));
    EXPECT_TRUE(fs::is_regular_file(data / "dependencies/wavetables/sine.wt"));
    EXPECT_TRUE(fs::is_regular_file(data / "presets/reed-synth/Factory Presets/Init.qmpreset"));
    // The preview release is not installed and AAX stays off.
    EXPECT_FALSE(fs::exists(root / "Library/Application Support/Avid"));
    EXPECT_NE(result.output.find("ReedSynth.vst3"), std::string::npos);  // what went where is listed
    // The premium products' placeholder pictures travelled with the bundle into the data folder.
    for (const char* picture : {"reed-synth_menu.png", "marsh-verb_menu.png"}) {
        SCOPED_TRACE(picture);
        std::ifstream in((data / "Quillmarsh Installer.app/Contents/Resources" / picture).string(),
                         std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto image = gfx::Image::decodePng(std::as_bytes(std::span(bytes.data(), bytes.size())));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 96);
        EXPECT_EQ(image->colorAt(50, 20) >> 24, 0xFFu);
    }
}

}  // namespace
}  // namespace qm

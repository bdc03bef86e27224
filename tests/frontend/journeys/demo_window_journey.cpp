// The run command's window road: `scripts/demo --window` on the journey's bundle, with the private X
// server as the display. The unattended first run hands over (exit code 2), the installed copy opens
// its window, which maps and is photographed, and a delete-window message from the window manager's
// side ends the demo with 0 after it listed the sandbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/child_process.h"
#include "platform/linux/process_status.h"
#include "tests/support/journey.h"
#include "tests/support/source_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tests/support/xtest_input.h"
#include "ui/gfx/image.h"

extern char** environ;

namespace qm {
namespace {

namespace fs = boost::filesystem;

TEST(DemoWindow, TheWindowRoadOpensTheInstalledCopyAndEndsWhenItCloses) {
    test::Journey journey("demo-window");
    const fs::path bundle = fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path();
    const std::filesystem::path demo = test::sourceFolder(__FILE__) / "../../../scripts/demo";
    test::TempFolder sandbox;

    SpawnRequest request;
    request.program = "/bin/bash";
    request.arguments = {demo.lexically_normal().string(), "--window", bundle.string(),
                         (sandbox.path() / "root").string()};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    request.environment = environment;
    ChildProcess::SpawnResult spawned = ChildProcess::spawn(request);
    ASSERT_TRUE(spawned.child) << "errno " << spawned.error;
    ChildProcess& child = *spawned.child;

    test::XTestInput input(journey.displayName());
    std::optional<test::XTestInput::WindowFrame> frame;
    const bool mapped = test::waitUntil(
        [&] {
            frame = input.findWindow("Quillmarsh Installer");
            // A demo that ended early shows no window: the wait ends with it.
            return frame || child.status() == ProcessStatus::Exited;
        },
        std::chrono::seconds(240));
    if (!mapped || !frame) {
        child.wait();
        FAIL() << "no installer window mapped; the demo ended with "
               << (child.exitCode() ? std::to_string(*child.exitCode()) : "no exit code");
    }

    EXPECT_GT(frame->width, 0);
    // The window maps before its first frame: wait until it shows more than black.
    std::vector<std::uint32_t> pixels;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            pixels = input.capture(frame->x, frame->y, frame->width, frame->height);
            return std::any_of(pixels.begin(), pixels.end(),
                               [](std::uint32_t pixel) { return (pixel & 0xffffff) != 0; });
        },
        std::chrono::seconds(60)));
    const auto image = gfx::Image::makeFromPixels(frame->width, frame->height, pixels.data(),
                                                  std::size_t(frame->width) * 4);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->writePng((journey.folder() / "01-window.png").c_str()));

    EXPECT_TRUE(input.requestClose("Quillmarsh Installer"));
    child.wait();
    EXPECT_EQ(child.exitCode(), std::optional<int>(0));
}

}  // namespace
}  // namespace qm

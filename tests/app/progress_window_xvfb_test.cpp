// The built program on a private X server, pointed at a loopback server that holds the installer
// archive back: after a second its progress window shows the status and the sweeping bar (saved as
// progress-window.png); asked to close as a window manager would, the program ends with exit code 2
// and relaunches nothing.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/installer_bundle_fixture.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tests/support/xtest_input.h"
#include "tests/support/xvfb_display.h"
#include "ui/gfx/image.h"

extern char** environ;

namespace qm {
namespace {

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Quillmarsh Installer";

// The program started with posix_spawn; killed and reaped if the test leaves before it ends.
class RunningProgram {
  public:
    RunningProgram(const std::string& executable, const std::vector<std::string>& environment) {
        std::vector<std::string> variables = environment;
        for (char** at = environ; *at != nullptr; ++at) {
            variables.emplace_back(*at);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        std::string program = executable;
        char* argv[] = {program.data(), nullptr};
        if (::posix_spawn(&pid_, executable.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
            pid_ = -1;
        }
    }
    ~RunningProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // The exit code once the program has ended; empty while it runs.
    std::optional<int> poll() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) {
            return exitCode_;
        }
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

TEST(ProgressWindowXvfb, ShowsWhileTheArchiveIsHeldBackAndClosingEndsTheProgramWith2) {
    test::XvfbDisplay xvfb;
    test::ScriptedHttpServer server;
    test::ScriptedAnswer heldBack;
    heldBack.stallBeforeHead = true;
    server.setFallback("/files/Quillmarsh%20Installer.zip", heldBack);

    test::TempFolder temp;
    const fs::path root = temp.path() / "root";
    const fs::path data = root / "Library/Application Support/Quillmarsh";
    fs::create_directories(data);
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "home");
    ::chmod((root / "tmp").c_str(), 01777);
    test::writeFileWithMode(data / "server.txt", server.url("/") + "\n", 0644);

    RunningProgram program((fs::path(QM_APP_BUNDLE) / "Contents/MacOS/Quillmarsh Installer").string(),
                           {"DISPLAY=" + xvfb.name(), "SDL_VIDEODRIVER=x11",
                            "QUILLMARSH_ROOT=" + root.string(), "HOME=" + (root / "home").string()});
    ASSERT_TRUE(program.started());

    test::XTestInput screen(xvfb.name());
    std::optional<test::XTestInput::WindowFrame> frame;
    ASSERT_TRUE(test::waitUntil([&] { return (frame = screen.findWindow(kTitle)).has_value(); }, 60s))
        << "exit code " << program.poll().value_or(-1);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(frame->width, 400);
    EXPECT_EQ(frame->height, 65);
    // Centred on the 1280 x 800 screen.
    EXPECT_EQ(frame->x, (1280 - 400) / 2);
    EXPECT_EQ(frame->y, (800 - 65) / 2);

    // Wait for a frame that shows the text and most of the bar inside the track.
    std::vector<std::uint32_t> shown;
    const auto painted = [&] {
        shown = screen.capture(frame->x, frame->y, 400, 65);
        int bar = 0;
        int text = 0;
        for (int y = 0; y < 65; ++y) {
            for (int x = 0; x < 400; ++x) {
                const std::uint32_t c = shown[std::size_t(y) * 400 + std::size_t(x)];
                bar += c == 0xFF4CBF4Au ? 1 : 0;
                text += (y < 35 && (c & 0xFF) < 0x90) ? 1 : 0;
            }
        }
        return bar > 100 * 18 && text > 100;
    };
    ASSERT_TRUE(test::waitUntil(painted, 60s));
    const auto picture = gfx::Image::makeFromPixels(400, 65, shown.data(), 400 * 4);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->writePng("progress-window.png"));
    EXPECT_EQ(shown[200], 0xFFCCCCCCu);             // the border
    EXPECT_EQ(shown[12 * 400 + 395], 0xFFFFFFFFu);  // the background
    EXPECT_FALSE(program.poll().has_value());

    ASSERT_TRUE(screen.requestClose(kTitle));
    std::optional<int> exitCode;
    ASSERT_TRUE(test::waitUntil([&] { return (exitCode = program.poll()).has_value(); }, 60s));
    EXPECT_EQ(*exitCode, 2);
    // Nothing was decided, copied or relaunched.
    EXPECT_FALSE(fs::exists(data / "Quillmarsh Installer.app"));
    const std::string log = test::readFileText(data / "quillMarsh.log");
    EXPECT_EQ(log.find("Relaunching"), std::string::npos);
    EXPECT_EQ(log.find("This version:"), std::string::npos);
}

}  // namespace
}  // namespace qm

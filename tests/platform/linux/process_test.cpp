#include "platform/linux/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/bundle_executable_path.h"
#include "platform/linux/child_reaper.h"
#include "platform/linux/elevated_privileges.h"
#include "platform/linux/elevation_launcher.h"
#include "platform/linux/pkexec_elevation_launcher.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/ci_skip.h"
#include "tests/support/fake_program.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::LogCapture;
using test::readFileLines;
using test::TempFolder;
using test::waitUntil;

std::string infoPlist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
           "</dict></plist>\n";
}

std::string entry(const std::string& key, const std::string& value) {
    return "<key>" + key + "</key><string>" + value + "</string>";
}

bool logged(const LogCapture& log, std::wstring_view text, bool warningOnly = false) {
    for (const auto& line : log.lines())
        if ((line.warning || !warningOnly) && line.text().find(text) != std::wstring::npos)
            return true;
    return false;
}

// Puts a launcher in force for one test.
class InjectedLauncher {
  public:
    explicit InjectedLauncher(std::shared_ptr<ElevationLauncher> launcher)
        : previous_(setElevationLauncher(std::move(launcher))) {}
    ~InjectedLauncher() { setElevationLauncher(previous_); }

  private:
    std::shared_ptr<ElevationLauncher> previous_;
};

// Records what it is asked to start and starts nothing.
class RecordingLauncher final : public ElevationLauncher {
  public:
    std::unique_ptr<LaunchedProgram> launch(const std::string& executable,
                                            const std::vector<std::string>& arguments) override {
        calls.push_back({executable, arguments});
        return notStartedProgram(L"recorded");
    }
    struct Call {
        std::string executable;
        std::vector<std::string> arguments;
    };
    std::vector<Call> calls;
};

class ProcessTest : public ::testing::Test {
  protected:
    void SetUp() override { root_ = test::processSandboxRoot().root().string(); }
    std::string root_;
};

TEST_F(ProcessTest, LaunchLogLineNamesFlagsPathAndArguments) {
    EXPECT_EQ(Process::launchLogLine("/Apps/X.app", {L"a", L"b"}, ProcessLaunchFlags::None),
              L"Launching process (0): /Apps/X.app [a, b]");
    EXPECT_EQ(Process::launchLogLine("/Apps/X.app", {}, ProcessLaunchFlags::Elevated),
              L"Launching process (1): /Apps/X.app []");

    LogCapture log;
    Process::launch("/nonexistent/Y.app", {L"--skipUpdate"}, ProcessLaunchFlags::None);
    EXPECT_TRUE(logged(log, L"Launching process (0): /nonexistent/Y.app [--skipUpdate]"));
    // A caller may show other words in place of its arguments.
    Process::launch("/nonexistent/Z.app", {L"[secret]"}, ProcessLaunchFlags::None, {L"<redacted>"});
    EXPECT_TRUE(logged(log, L"Launching process (0): /nonexistent/Z.app [<redacted>]"));
    EXPECT_FALSE(logged(log, L"Launching process (0): /nonexistent/Z.app [[secret]]"));
}

TEST_F(ProcessTest, BundleExecutablePathFollowsInfoPlist) {
    TempFolder folder;
    struct Case {
        const char* label;
        std::optional<std::string> plist;
        std::string expected;  // relative to the bundle; empty: the path itself
    };
    const Case cases[] = {
        {"executable named", infoPlist(entry("CFBundleExecutable", "Runner") + entry("CFBundleName", "Name")),
         "Contents/MacOS/Runner"},
        {"only a bundle name", infoPlist(entry("CFBundleName", "Name")), "Contents/MacOS/Name"},
        {"neither", infoPlist(entry("CFBundleShortVersionString", "1.2.3")), ""},
        {"no Info.plist", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path bundle = folder.makeFolder(std::string(c.label) + ".app");
        if (c.plist)
            folder.writeFile(std::string(c.label) + ".app/Contents/Info.plist", *c.plist);
        EXPECT_EQ(bundleExecutablePath(bundle), c.expected.empty() ? bundle : bundle / c.expected);
    }
}

// A bundle whose executable reports its pid, session and arguments into REPORT, then waits until a
// line can be read from REPORT.gate and exits with 3.
struct GatedBundle {
    TempFolder folder;
    fs::path bundle;
    fs::path report;
    fs::path gate;

    GatedBundle() {
        bundle = folder.makeFolder("Gated.app");
        folder.writeFile("Gated.app/Contents/Info.plist", infoPlist(entry("CFBundleExecutable", "gated")));
        folder.writeFile("Gated.app/Contents/MacOS/gated",
                         "#!/bin/sh\n"
                         "out=\"$1\"; shift\n"
                         "{ echo $$; cut -d' ' -f6 /proc/$$/stat; printf '%s\\n' \"$@\"; } > \"$out.tmp\"\n"
                         "mv \"$out.tmp\" \"$out\"\n"
                         "read line < \"$out.gate\"\n"
                         "exit 3\n",
                         0755);
        report = folder.path() / "report";
        gate = folder.path() / "report.gate";
        EXPECT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    }

    boost::shared_ptr<Process> launch(const std::vector<std::wstring>& extra = {}) const {
        std::vector<std::wstring> arguments = {utf8ToWide(report.string())};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Process::launch(bundle, arguments, ProcessLaunchFlags::None);
    }

    // The report once written: pid, session id, arguments.
    std::vector<std::string> waitForReport() const {
        EXPECT_TRUE(waitUntil([&] { return fs::exists(report); }));
        return readFileLines(report);
    }

    void open() const {
        const UniqueFd writer(::open(gate.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(writer);
        ASSERT_EQ(::write(writer.get(), "\n", 1), 1);
    }
};

TEST_F(ProcessTest, ApplicationLaunchRunsTheBundleExecutableInItsOwnSessionUntilItEnds) {
    GatedBundle app;
    const auto process = app.launch({L"two words", L"--flag"});
    EXPECT_EQ(process->status(), ProcessStatus::Running);
    const std::vector<std::string> report = app.waitForReport();
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[1], report[0]) << "the session id is the child's own pid";
    EXPECT_EQ(std::vector<std::string>(report.begin() + 2, report.end()),
              (std::vector<std::string>{"two words", "--flag"}));
    EXPECT_EQ(process->status(), ProcessStatus::Running);

    app.open();
    ASSERT_TRUE(waitUntil([&] { return process->status() == ProcessStatus::Exited; }));
    EXPECT_EQ(process->exitCode(), 3);
    EXPECT_TRUE(process->errorText().empty());
}

TEST_F(ProcessTest, ExplicitWaitReturnsWhenTheProgramHasEnded) {
    GatedBundle app;
    const auto process = app.launch();
    app.waitForReport();
    ProcessStatus waited = ProcessStatus::Running;
    std::thread waiter([&] { waited = process->wait(); });
    app.open();
    waiter.join();
    EXPECT_EQ(waited, ProcessStatus::Exited);
    EXPECT_EQ(process->exitCode(), 3);
}

TEST_F(ProcessTest, DroppingTheHandleNeitherWaitsNorStopsAndLeavesNoZombie) {
    GatedBundle app;
    auto process = app.launch();
    const pid_t pid = std::stoi(app.waitForReport().at(0));
    process.reset();
    EXPECT_EQ(::kill(pid, 0), 0) << "still running";
    app.open();
    ASSERT_TRUE(waitUntil([] { return ChildReaper::instance().pendingCount() == 0; }));
    EXPECT_TRUE(::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD);
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}

TEST_F(ProcessTest, ApplicationThatDoesNotExistIsNotStarted) {
    LogCapture log;
    const auto process = Process::launch("/nonexistent/App.app", {}, ProcessLaunchFlags::None);
    EXPECT_EQ(process->status(), ProcessStatus::NotStarted);
    EXPECT_EQ(process->errorText(), L"Unable to launch application '/nonexistent/App.app'.");
    EXPECT_TRUE(logged(log, process->errorText(), true));
    EXPECT_EQ(process->wait(), ProcessStatus::NotStarted);
    EXPECT_EQ(process->exitCode(), std::nullopt);
}

// A fake elevation command first on PATH: it records its arguments, then refuses with the status in
// the file "refuse" when there is one, or runs the program with a cleared environment.
class FakePkexec {
  public:
    void refuseWith(int status) const { fake_.folder().writeFile("refuse", std::to_string(status)); }
    std::vector<std::string> arguments() const { return readFileLines(fake_.folder().path() / "arguments"); }

  private:
    test::FakeProgram fake_{"pkexec",
                            "#!/bin/sh\n"
                            "dir=$(dirname \"$0\")\n"
                            "printf '%s\\n' \"$@\" > \"$dir/arguments\"\n"
                            "if [ -e \"$dir/refuse\" ]; then exit $(cat \"$dir/refuse\"); fi\n"
                            "exec env -i \"$@\"\n"};
};

TEST_F(ProcessTest, ElevationCommandGetsTheExecutableAndArgumentsAndItsRefusalMeansNotStarted) {
    TempFolder app;
    const fs::path program = app.writeFile("tool", "#!/bin/sh\nexit 4\n", 0755);
    struct Case {
        std::optional<int> refusal;
        ProcessStatus status;
        std::wstring error;
    };
    const Case cases[] = {
        {std::nullopt, ProcessStatus::Exited, L""},
        {126, ProcessStatus::NotStarted, L"Authorization failed: The authentication dialog was dismissed."},
        {127, ProcessStatus::NotStarted,
         L"Authorization failed: Not authorized, or the elevation command failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal ? std::to_string(*c.refusal) : "authorised");
        FakePkexec pkexec;
        if (c.refusal)
            pkexec.refuseWith(*c.refusal);
        InjectedLauncher injected(std::make_shared<PkexecElevationLauncher>());
        LogCapture log;
        const auto process =
            Process::launch(program, {L"two words", L"--flag"}, ProcessLaunchFlags::Elevated);
        EXPECT_EQ(process->wait(), c.status);
        EXPECT_EQ(process->status(), c.status);
        EXPECT_EQ(process->errorText(), c.error);
        EXPECT_EQ(process->exitCode(), c.refusal ? std::nullopt : std::optional<int>(4));
        if (c.refusal) {
            EXPECT_TRUE(logged(log, c.error, true));
        }
        // The absolute executable, the arguments, and the root prefix the cleared environment loses.
        EXPECT_EQ(pkexec.arguments(),
                  (std::vector<std::string>{fs::canonical(program).string(), "two words", "--flag", root_}));
    }
}

TEST_F(ProcessTest, ElevationCommandThatCannotBeStartedIsALaunchFailure) {
    TempFolder app;
    const fs::path program = app.writeFile("tool", "#!/bin/sh\nexit 0\n", 0755);
    InjectedLauncher injected(std::make_shared<PkexecElevationLauncher>("/nonexistent/pkexec"));
    const auto process = Process::launch(program, {}, ProcessLaunchFlags::Elevated);
    EXPECT_EQ(process->status(), ProcessStatus::NotStarted);
    EXPECT_EQ(process->errorText(), L"Launch failed: " + utf8ToWide(std::strerror(ENOENT)));
}

TEST_F(ProcessTest, WithoutAnElevationCommandTheLaunchSaysAdministratorRightsAreNeeded) {
    TempFolder app;
    const fs::path program = app.writeFile("tool", "#!/bin/sh\nexit 0\n", 0755);
    TempFolder emptyPath;
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", emptyPath.path().c_str(), 1);
    const bool installed = !elevationCommandPath().empty();
    std::optional<ProcessStatus> status;
    std::wstring error;
    if (!installed) {
        InjectedLauncher injected(std::make_shared<PkexecElevationLauncher>());
        const auto process = Process::launch(program, {}, ProcessLaunchFlags::Elevated);
        status = process->status();
        error = process->errorText();
    }
    ::setenv("PATH", oldPath.c_str(), 1);
    if (installed)
        GTEST_SKIP() << "an elevation command is installed in a system folder";
    EXPECT_EQ(status, ProcessStatus::NotStarted);
    EXPECT_EQ(
        error,
        L"Launch failed: Administrator rights are needed, and no elevation command (pkexec) was found.");
}

// Makes the bundle "target" in f, whose executable "run" (or the one named) is fine by itself.
void makeBundle(const TempFolder& f, unsigned plistMode, const std::string& executable) {
    f.makeFolder("target/Contents/MacOS");
    f.writeFile("target/Contents/Info.plist", infoPlist(entry("CFBundleExecutable", executable)), plistMode);
    f.writeFile("target/Contents/MacOS/run", "#!/bin/sh\n", 0755);
}

TEST_F(ProcessTest, ElevatedLaunchRunsOnlyWhatNoOtherUserCanChange) {
    struct Case {
        const char* label;
        void (*prepare)(const TempFolder& folder);  // makes "target" in the folder
        const char* executable;                     // relative to the folder; null: refused
        const char* problem;                        // part of the refusal
    };
    const Case cases[] = {
        {"plain executable", [](const TempFolder& f) { f.writeFile("dir/target", "#!/bin/sh\n", 0755); },
         "dir/target", nullptr},
        {"bundle", [](const TempFolder& f) { makeBundle(f, 0644, "run"); }, "target/Contents/MacOS/run",
         nullptr},
        {"group-writable executable",
         [](const TempFolder& f) { f.writeFile("dir/target", "#!/bin/sh\n", 0775); }, nullptr,
         "is writable by group or others"},
        {"folder writable by others",
         [](const TempFolder& f) {
             f.writeFile("dir/target", "#!/bin/sh\n", 0755);
             ::chmod((f.path() / "dir").c_str(), 0757);
         },
         nullptr, "is writable by group or others"},
        {"writable Info.plist", [](const TempFolder& f) { makeBundle(f, 0666, "run"); }, nullptr,
         "is writable by group or others"},
        {"writable MacOS folder",
         [](const TempFolder& f) {
             makeBundle(f, 0644, "run");
             ::chmod((f.path() / "target/Contents/MacOS").c_str(), 0777);
         },
         nullptr, "is writable by group or others"},
        {"writable bundle folder",
         [](const TempFolder& f) {
             makeBundle(f, 0644, "run");
             ::chmod((f.path() / "target").c_str(), 0775);
         },
         nullptr, "is writable by group or others"},
        {"executable outside the bundle",
         [](const TempFolder& f) {
             makeBundle(f, 0644, "../../../outside");
             f.writeFile("outside", "#!/bin/sh\n", 0755);
         },
         nullptr, "lies outside the bundle"},
        {"executable linked out of the bundle",
         [](const TempFolder& f) {
             makeBundle(f, 0644, "linked");
             f.writeFile("elsewhere", "#!/bin/sh\n", 0755);
             ::symlink((f.path() / "elsewhere").c_str(), (f.path() / "target/Contents/MacOS/linked").c_str());
         },
         nullptr, "lies outside the bundle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        c.prepare(folder);
        const fs::path target =
            fs::exists(folder.path() / "target") ? folder.path() / "target" : folder.path() / "dir/target";
        auto recorder = std::make_shared<RecordingLauncher>();
        InjectedLauncher injected(recorder);
        const auto process =
            Process::launch(target, {L"--commandClient", L"42", L"name"}, ProcessLaunchFlags::Elevated);
        if (c.executable) {
            ASSERT_EQ(recorder->calls.size(), 1u);
            EXPECT_EQ(recorder->calls[0].executable, fs::canonical(folder.path() / c.executable).string());
            EXPECT_EQ(recorder->calls[0].arguments,
                      (std::vector<std::string>{"--commandClient", "42", "name", root_}));
        } else {
            EXPECT_TRUE(recorder->calls.empty());
            EXPECT_EQ(process->status(), ProcessStatus::NotStarted);
            const std::wstring error = process->errorText();
            EXPECT_EQ(error.rfind(L"Launch failed: refusing to run '", 0), 0u) << wideToUtf8(error);
            EXPECT_NE(error.find(utf8ToWide(c.problem)), std::wstring::npos) << wideToUtf8(error);
        }
    }
}

TEST_F(ProcessTest, ElevatedLaunchRefusesAnExecutableOfAnotherUser) {
    QM_REQUIRE_ROOT("to give a file to another user");
    TempFolder folder;
    const fs::path program = folder.writeFile("tool", "#!/bin/sh\n", 0755);
    ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
    auto recorder = std::make_shared<RecordingLauncher>();
    InjectedLauncher injected(recorder);
    const auto process = Process::launch(program, {}, ProcessLaunchFlags::Elevated);
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_NE(process->errorText().find(L"is not owned by root or the current user"), std::wstring::npos);
}

TEST_F(ProcessTest, RootPrefixIsPassedOnlyWhileOneIsInForce) {
    TempFolder folder;
    const fs::path program = folder.writeFile("tool", "#!/bin/sh\n", 0755);
    auto recorder = std::make_shared<RecordingLauncher>();
    InjectedLauncher injected(recorder);
    // The launch logs: its log file is placed while the root is in force, never in the real data folder.
    Paths::get();
    ::unsetenv("QUILLMARSH_ROOT");
    Process::launch(program, {L"a"}, ProcessLaunchFlags::Elevated);
    ::setenv("QUILLMARSH_ROOT", root_.c_str(), 1);
    Process::launch(program, {L"a"}, ProcessLaunchFlags::Elevated);
    ASSERT_EQ(recorder->calls.size(), 2u);
    EXPECT_EQ(recorder->calls[0].arguments, std::vector<std::string>{"a"});
    EXPECT_EQ(recorder->calls[1].arguments, (std::vector<std::string>{"a", root_}));
}

TEST_F(ProcessTest, ElevatedLaunchAsRootStartsTheProgramDirectly) {
    QM_REQUIRE_ROOT("to launch directly");
    TempFolder folder;
    const fs::path probe = folder.path() / "probe";
    fs::copy_file(test::helperBinaryPath("privilege_probe"), probe);
    const fs::path report = folder.path() / "report";
    InjectedLauncher defaultLauncher(nullptr);
    const auto process =
        Process::launch(probe, {utf8ToWide(report.string()), L"6", L"x"}, ProcessLaunchFlags::Elevated);
    EXPECT_EQ(process->wait(), ProcessStatus::Exited);
    EXPECT_EQ(process->exitCode(), 6);
    const std::vector<std::string> lines = readFileLines(report);
    EXPECT_EQ(lines.at(1), "euid=0");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"arg=x", "arg=" + root_}));
}

}  // namespace
}  // namespace qm

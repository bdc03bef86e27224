/*
 * Checks that warnings are copied to standard error while a WarningEcho lives, and still reach the
 * log regardless. StderrCapture points the process's descriptor 2 at a temporary file, and lines()
 * puts the old one back and splits what was written. The tests create the capture before the echo
 * and read it only after the echo has ended.
 */
#include "sdk/src/common/util/warning_echo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/logging.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// Sends this process's standard error into a file while it lives.
class StderrCapture {
  public:
    // The old descriptor is saved before the body replaces it; without the copy there would be no
    // way back.
    StderrCapture() : saved_(::dup(STDERR_FILENO)) {
        // Text still buffered belongs to the old target and would otherwise end up in the capture
        // file.
        std::fflush(stderr);
        // This descriptor closes at the end of the constructor; the duplicate made on standard
        // error keeps the file open.
        const UniqueFd file(::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        EXPECT_TRUE(file && saved_);
        ::dup2(file.get(), STDERR_FILENO);
    }
    // Runs before the members are destroyed, so standard error has left the file by the time the
    // folder goes.
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // The lines written so far, without their line feeds; ends the capture.
    std::vector<std::string> lines() {
        restore();
        std::vector<std::string> lines;
        const std::string text = test::readFileText(path());
        std::size_t start = 0;
        // start ends up just behind the last line feed, so it equals the text's size only if the
        // final line is complete. For "a\nb\n" it goes 0, 2, 4; empty text stays at 0 and passes.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "a line without its line feed";
        return lines;
    }

  private:
    boost::filesystem::path path() const { return folder_.path() / "stderr.txt"; }
    void restore() {
        // An empty saved_ means the capture has already ended, which lets the destructor follow
        // lines() without a second restore.
        if (saved_) {
            std::fflush(stderr);
            ::dup2(saved_.get(), STDERR_FILENO);
            saved_.reset();
        }
    }

    test::TempFolder folder_;
    UniqueFd saved_;
};

class WarningEchoTest : public ::testing::Test {
  protected:
    void SetUp() override { test::processSandboxRoot(); }
    test::LogCapture log_;
};

TEST_F(WarningEchoTest, WarningsGoToStandardErrorAsOneLineOnlyWhileAnEchoLives) {
    StderrCapture captured;
    logWarning(L"before");
    {
        const WarningEcho echo;
        EXPECT_TRUE(warningsEchoed());
        // Each line feed with the indentation after it becomes one space, and the final one is
        // dropped.
        logWarning(L"[ a.cpp:1 ]\nCould not install X.\n  Path: /p\n");
        logInfo(L"an info line stays in the log");
        {
            // The end of the inner echo must not switch off the outer one, and two living echoes
            // must not print a warning twice.
            const WarningEcho nested;
            logWarning(L"nested");
        }
        logWarning(L"still echoed");
    }
    EXPECT_FALSE(warningsEchoed());
    logWarning(L"after");
    // Five warnings were logged, and the three made while an echo lived are expected here. The
    // info line appears in neither count.
    EXPECT_EQ(captured.lines(),
              (std::vector<std::string>{"Warning: [ a.cpp:1 ] Could not install X. Path: /p",
                                        "Warning: nested", "Warning: still echoed"}));
    // The log has every line, as before.
    EXPECT_EQ(log_.warningTexts().size(), 5u);
}

TEST_F(WarningEchoTest, WarningsBelowTheLogLevelAreNotEchoedEither) {
    const int savedLevel = logLevel.load();
    StderrCapture captured;
    {
        const WarningEcho echo;
        logLevel = 0;
        logWarning(L"silenced");
        // The level is shared by the whole process, so it is put back for whatever runs next.
        logLevel = savedLevel;
    }
    EXPECT_TRUE(captured.lines().empty());
}

TEST_F(WarningEchoTest, LinesFromManyThreadsNeverMix) {
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 200;
    // Each expected line is 9 + 300 + 12 = 321 characters long. If it were written in pieces, the
    // threads' output could interleave.
    const std::wstring text(300, L'w');
    StderrCapture captured;
    {
        const WarningEcho echo;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kLinesEach; ++i)
                    logWarning(text + L"\nsecond part");
            });
        // Joined inside the echo's scope, so the echo is still alive for the last warning of each
        // thread.
        for (std::thread& thread : threads)
            thread.join();
    }
    const std::vector<std::string> lines = captured.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesEach));
    for (const std::string& line : lines)
        ASSERT_EQ(line, "Warning: " + std::string(300, 'w') + " second part");
}

}  // namespace
}  // namespace qm

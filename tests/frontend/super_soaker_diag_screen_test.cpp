// The controller's "Need help?" screen: opened once in its mode with the report of the run, Done back
// to the list.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include "frontend/diag_screen.h"
#include "frontend/super_soaker.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"
#include "tests/frontend/controller_fixture.h"
#include "ui/core/clipboard.h"
#include "ui/core/in_memory_clipboard.h"

namespace qm {
namespace {

class DiagScreenOpenerTest : public test::ControllerFixture {
  protected:
    void SetUp() override { makeController(); }
};

TEST_F(DiagScreenOpenerTest, OpensOnceInItsModeWithTheReportAndDoneReturnsToTheList) {
    const auto screen = controller_->showDiagScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(controller_->mode(), InstallerMode::Diagnostics);
    EXPECT_EQ(screen->parent(), controller_->contentArea());
    EXPECT_EQ(controller_->screen(InstallerMode::Diagnostics), screen);
    EXPECT_EQ(screen->report().rfind("System Info:\n  ", 0), 0u);
    EXPECT_NE(screen->report().find("Configuration info:\n"), std::string::npos);
    EXPECT_EQ(controller_->showDiagScreen(), screen);

    screen->onDone();
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_FALSE(screen->parent());
    EXPECT_FALSE(controller_->screen(InstallerMode::Diagnostics));
}

// A log that grew far past the limit during a run: the report (and its copy) holds its newest lines
// whole, after the line that counts what was left out.
TEST_F(DiagScreenOpenerTest, ALogPastTheLimitShowsItsNewestLinesAfterTheCountOfWhatWasLeftOut) {
    {
        // Written into the open log, if the run has one, so lines logged meanwhile follow these.
        std::ofstream log(logFilePath().string(), std::ios::binary | std::ios::trunc);
        char line[24];
        for (int i = 0; i < 1'000'000; ++i) {
            std::snprintf(line, sizeof line, "entry %07d\n", i);
            log << line;
        }
    }
    const auto clipboard = std::make_shared<InMemoryClipboard>();
    const auto previous = setClipboardBackend(clipboard);
    const auto screen = controller_->showDiagScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(runEventLoopUntil([&] { return screen->hasReport(); }, std::chrono::seconds(30)));
    screen->onCopy();
    setClipboardBackend(previous);

    const std::string& report = screen->report();
    const std::size_t log = report.find("\n\nLog:\n");
    ASSERT_NE(log, std::string::npos);
    // 14,000,000 bytes: the cut at 4,000,000 falls inside line 285,714.
    const std::regex head(
        "\\((\\d+) bytes at the beginning of the log were left out\\.\\)\n(entry (\\d{7})\n)");
    std::smatch match;
    const std::string start = report.substr(log + 7, 200);
    ASSERT_TRUE(std::regex_search(start, match, head, std::regex_constants::match_continuous)) << start;
    // Lines the run logged since the file was written move the cut on; the first line kept is whole.
    const std::uint64_t leftOut = std::stoull(match[1].str());
    EXPECT_GE(leftOut, 4'000'010u);
    EXPECT_EQ(std::stoull(match[3].str()) * 14, leftOut);
    const std::size_t kept = report.size() - 2 - (log + 7 + std::size_t(match.position(2)));
    EXPECT_LE(kept, kLogFileSizeLimit);
    EXPECT_NE(report.find("entry 0999999\n"), std::string::npos);
    EXPECT_EQ(clipboard->text(), utf8ToWide(report)) << "the copy holds the same";
}

}  // namespace
}  // namespace qm

// "Need help?" over a log of ten megabytes: at the smallest and at the largest window, the report's
// scroll bar shows a thumb that can be seen and grabbed, and one drag of it to the bar's foot shows
// the log's last line whole in the window.
#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>
#include <chrono>
#include <fstream>
#include <string>

#include "frontend/diag_screen.h"
#include "sdk/src/common/util/logging.h"
#include "tests/frontend/journeys/product_list_journey.h"
#include "ui/core/ui_window.h"
#include "ui/widgets/label.h"
#include "ui/widgets/lazy_line_list.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/v_scrollbar.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Just under the size past which the log is emptied when the program opens it: the run's own lines
// follow these.
constexpr std::size_t kLogBytes = kLogFileSizeLimit - 50'000;

void writeLongLog(const boost::filesystem::path& file) {
    std::string log;
    log.reserve(kLogBytes + 128);
    for (std::size_t line = 0; log.size() < kLogBytes; ++line) {
        log +=
            "[2026-12-14 21:00:00:Quillmarsh Installer 4242~140000000:INFO] Downloaded files/releases/pkg" +
            std::to_string(line) + ".zip\n";
    }
    boost::filesystem::create_directories(file.parent_path());
    std::ofstream(file.string(), std::ios::binary | std::ios::trunc)
        .write(log.data(), std::streamsize(log.size()));
}

// Main thread: the open "Need help?" screen, or null.
boost::shared_ptr<DiagScreen> diagScreen() {
    SuperSoaker* controller = test::runningController();
    return controller
               ? boost::dynamic_pointer_cast<DiagScreen>(controller->screen(InstallerMode::Diagnostics))
               : nullptr;
}

// Main thread: the screen's scroll bar, the scroller's own child.
boost::shared_ptr<VScrollbar> reportBar() {
    for (const auto& child : diagScreen()->scroller()->children()) {
        if (auto bar = boost::dynamic_pointer_cast<VScrollbar>(child))
            return bar;
    }
    return nullptr;
}

// Main thread: the index of the report's last line that holds text (the log's last line) and its
// text; the report ends with blank lines.
struct LastLine {
    std::size_t index = 0;
    std::wstring text;
};

LastLine lastLogLine() {
    const std::string& report = diagScreen()->report();
    const std::size_t end = report.find_last_not_of('\n');
    const std::size_t start = report.rfind('\n', end) + 1;
    std::size_t index = 0;
    for (std::size_t at = 0; at < start; ++at)
        index += report[at] == '\n' ? 1 : 0;
    return {index, utf8ToWide(report.substr(start, end + 1 - start))};
}

// Main thread: the line is built, holds its text and lies whole inside the scroller's view.
bool shownWhole(const LastLine& line) {
    const auto& screen = *diagScreen();
    const auto& rows = screen.reportLines()->builtRows();
    const auto row = rows.find(line.index);
    if (row == rows.end())
        return false;
    const auto label = boost::dynamic_pointer_cast<Label>(row->second);
    const gfx::Rect at = label->windowRect();
    const gfx::Rect view = screen.scroller()->windowRect();
    return label->text() == line.text && at.height() > 0 && at.top >= view.top && at.bottom <= view.bottom;
}

bool scrollerAtRest() {
    return test::uiAtRest() && !diagScreen()->scroller()->tickPending();
}

TEST(LongReportJourney, OneDragOfTheThumbShowsTheLastLineOfATenMegabyteLog) {
    test::Journey journey("long-report");
    journey.sandbox().writeConfiguration(test::kAuAndVst3);
    writeLongLog(journey.sandbox().dataFolder() / "quillMarsh.log");

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(test::waitForIdle(driver));
            // The largest window fills the screen.
            driver.onMainThread([] { test::runningController()->window()->setOrigin({0, 0}); });
            test::clickText(driver, L"?");
            ASSERT_TRUE(driver.waitFor([] { return diagScreen() && diagScreen()->hasReport(); }, 3min));
            const LastLine last = driver.onMainThread(lastLogLine);
            ASSERT_GT(last.index, 90'000u) << "the report holds the whole log";

            const struct {
                float width;
                float height;
                const char* name;
            } sizes[] = {{1000, 400, "smallest"}, {1920, 1200, "largest"}};
            for (const auto& size : sizes) {
                SCOPED_TRACE(size.name);
                driver.onMainThread([&] {
                    test::runningController()->ui()->root()->setFixedSize(size.width, size.height);
                    diagScreen()->scroller()->setScrollOffset(false, 0);
                });
                ASSERT_TRUE(driver.waitFor(
                    [&] {
                        const gfx::Size now = test::runningController()->ui()->root()->size();
                        return now.width == size.width && now.height == size.height && scrollerAtRest() &&
                               diagScreen()->scroller()->content()->margin().top == 0;
                    },
                    3min));
                driver.onMainThread([] {
                    const auto& thumb = *reportBar()->thumb();
                    EXPECT_EQ(thumb.visibility(), UIComponent::kVisible);
                    EXPECT_GE(thumb.size().height, VScrollbar::kMinThumbLength)
                        << "long enough to see and grab";
                    EXPECT_EQ(thumb.position().y, 0);
                });
                EXPECT_FALSE(driver.onMainThread([&] { return shownWhole(last); }));
                driver.screenshot(std::string("top-") + size.name);

                // One drag: press on the thumb, move to the bar's foot and past it, release.
                const gfx::IRect thumb = test::pointAt(driver, [] { return reportBar()->thumb(); });
                const gfx::IRect bar = driver.onMainThread([] { return *test::screenRectNow(*reportBar()); });
                const int x = (thumb.left + thumb.right) / 2;
                driver.input().press(1);
                driver.input().moveTo(x, (thumb.top + thumb.bottom) / 2 + 10);
                driver.input().moveTo(x, bar.bottom + 40);
                ASSERT_TRUE(driver.waitFor(
                    [] { return reportBar()->thumb()->position().y > 0 && scrollerAtRest(); }));
                driver.screenshot(std::string("dragged-") + size.name);
                driver.input().release(1);

                ASSERT_TRUE(driver.waitFor([&] { return scrollerAtRest() && shownWhole(last); }, 2min))
                    << "the log's last line is in view after one drag";
                driver.onMainThread([] {
                    const auto& bar = *reportBar();
                    EXPECT_FLOAT_EQ(bar.thumb()->position().y + bar.thumb()->size().height, bar.size().height)
                        << "the thumb ends with the bar";
                });
                driver.screenshot(std::string("end-") + size.name);
            }
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace qm

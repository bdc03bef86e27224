#include "frontend/diag_screen.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <boost/weak_ptr.hpp>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "frontend/diagnostics_report.h"
#include "frontend/report_line_rows.h"
#include "frontend/system_name_text.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/global_task_queues.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/old_data_folder.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/support_email_address.h"
#include "sdk/src/common/util/utf.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/frontend/ui_clicks.h"
#include "tests/support/probe_task.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_fonts.h"
#include "ui/core/clipboard.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"
#include "ui/core/in_memory_clipboard.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/label.h"
#include "ui/widgets/label_line.h"
#include "ui/widgets/lazy_line_list.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/v_list_container.h"

namespace fs = boost::filesystem;

namespace qm {
namespace {

// Title, description and copy button come before the spacer and the report lines.
constexpr std::size_t kReportLines = 4;

// The report's lines that are built now, by line index; the probe that measures them is collapsed.
std::map<std::size_t, boost::shared_ptr<Label>> builtLines(const DiagScreen& screen) {
    std::map<std::size_t, boost::shared_ptr<Label>> lines;
    for (const auto& [index, row] : screen.reportLines()->builtRows()) {
        const auto label = boost::dynamic_pointer_cast<Label>(row);
        EXPECT_TRUE(label && label->isVisible()) << index;
        lines[index] = label;
    }
    return lines;
}

// The report's queue kept busy until the test lets it go: what the screen does before then, it does
// on the main thread.
class BusyReportQueue {
  public:
    BusyReportQueue() {
        const auto hold = boost::make_shared<test::ProbeTask>([released = released_](test::ProbeTask&) {
            released.wait();
            return TaskState::Done;
        });
        globalTaskQueue(DiagScreen::kReportQueue)->post(hold);
    }
    ~BusyReportQueue() { release(); }
    BusyReportQueue(const BusyReportQueue&) = delete;
    BusyReportQueue& operator=(const BusyReportQueue&) = delete;

    void release() {
        if (!releasedOnce_) {
            releasedOnce_ = true;
            release_.set_value();
        }
    }

  private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    bool releasedOnce_ = false;
};

// How often a file was opened for reading only and closed again, as the kernel reports it.
class ReadOnlyOpens {
  public:
    explicit ReadOnlyOpens(const fs::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (!fd_.valid() || ::inotify_add_watch(fd_.get(), file.c_str(), IN_CLOSE_NOWRITE) < 0)
            throw std::runtime_error("cannot watch " + file.string());
    }
    // Those reported since the last call.
    int take() {
        int found = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
            if (got <= 0)
                return found;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                found += (event->mask & IN_CLOSE_NOWRITE) != 0 ? 1 : 0;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

  private:
    UniqueFd fd_;
};

// The screen as the program opens it: the services of a small catalogue, the runtime's task queues
// and a log file the test writes.
class DiagScreenTest : public test::ProductCatalogueFixture {
  protected:
    DiagScreenTest() {
        createGlobalTaskQueues();
        previousClipboard_ = setClipboardBackend(clipboard_);
    }
    ~DiagScreenTest() override {
        setClipboardBackend(previousClipboard_);
        destroyGlobalTaskQueues();
    }
    void SetUp() override {
        loadCatalogue();
        // One install location: the short report fits a window-sized UI.
        configuration_.locations.erase(configuration_.locations.begin() + 1, configuration_.locations.end());
    }

    static void writeLog(const std::string& log) {
        fs::create_directories(logFilePath().parent_path());
        std::ofstream(logFilePath().string(), std::ios::binary | std::ios::trunc) << log;
    }

    // The report the services and the log file give now.
    static std::string currentReport() {
        return diagnosticsReport(currentDiagnosticsReportInputs(), &appendLogFileToReport);
    }

    // The log written, the screen filling a window-sized UI, once its report is shown.
    boost::shared_ptr<DiagScreen> open() {
        writeLog(log_);
        const auto screen = show(boost::make_shared<DiagScreen>());
        EXPECT_TRUE(runEventLoopUntil([&] { return screen->hasReport(); }));
        settle();
        return screen;
    }

    boost::shared_ptr<DiagScreen> show(boost::shared_ptr<DiagScreen> screen) {
        screen->anchorAll(0);
        ui_->root()->setFixedSize(1000, 700);
        ui_->root()->addChild(screen);
        settle();
        return screen;
    }

    void settle() {
        for (int pass = 0; pass < 4; ++pass)
            ui_->processPendingUpdates();
    }

    void click(const UIComponent& target) {
        test::clickCentre(*ui_, target);
        settle();
    }

    std::string log_ = "[2026-01-01 10:00:00:Quillmarsh Installer 1~1:INFO] [b|x] kept as written\nsecond";
    std::shared_ptr<InMemoryClipboard> clipboard_ = std::make_shared<InMemoryClipboard>();
    std::shared_ptr<ClipboardBackend> previousClipboard_;
    boost::shared_ptr<UI> ui_ = boost::make_shared<UI>();
    boost::shared_ptr<const int> token_ = boost::make_shared<const int>(0);
};

TEST_F(DiagScreenTest, ShowsTheReportOneLiteralLabelPerLine) {
    const auto screen = open();
    EXPECT_EQ(screen->report(), currentReport());
    const std::vector<std::wstring> parts = split(utf8ToWide(screen->report()), L'\n');
    const auto& children = screen->list->children();
    ASSERT_EQ(children.size(), kReportLines + 2);

    const auto title = boost::dynamic_pointer_cast<Label>(children[0]);
    const auto description = boost::dynamic_pointer_cast<Label>(children[1]);
    ASSERT_TRUE(title && description);
    EXPECT_EQ(title->text(), L"Need help?");
    EXPECT_EQ(description->text(), L"Please contact " + std::wstring(supportEmailAddress()) +
                                       L".\nTo help diagnose your problem, we've gathered some information "
                                       L"below that you can paste in your email.");
    EXPECT_EQ(children[2], screen->copyButton());
    EXPECT_FLOAT_EQ(children[3]->size().height, 10);
    EXPECT_EQ(children[kReportLines], screen->reportLines());
    EXPECT_FLOAT_EQ(children.back()->size().height, 70);

    // The short report fits the window: every line is built.
    ASSERT_EQ(screen->reportLines()->rowCount(), parts.size());
    const auto lines = builtLines(*screen);
    ASSERT_EQ(lines.size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& line = lines.at(i);
        EXPECT_EQ(line->text(), parts[i]);
        EXPECT_EQ(line->displayText(), parts[i]);
        EXPECT_FALSE(line->markupEnabled());
        EXPECT_FALSE(line->isCached());
        EXPECT_EQ(line->wrapMode(), Label::kWrapWord);
        EXPECT_EQ(line->padding().left, 65);
        EXPECT_EQ(line->padding().right, 65);
    }
    EXPECT_EQ(parts[0], L"System Info:");
    EXPECT_EQ(parts[1], L"  " + systemNameText());
    // The log line keeps its brackets; the closing "\n\n" gives two empty lines.
    bool literal = false;
    for (const auto& part : parts)
        literal = literal || part.find(L"[b|x] kept as written") != std::wstring::npos;
    EXPECT_TRUE(literal);
    EXPECT_EQ(parts[parts.size() - 2], L"");
    EXPECT_EQ(parts.back(), L"");
}

// A long log builds only the lines in view; scrolled to its end, the last lines are built, drawn
// inside the viewport, and the rows stand exactly where one label per line would put them.
TEST_F(DiagScreenTest, ScrolledToTheEndOfALongLogTheLastLinesAreBuiltInView) {
    log_.clear();
    for (int i = 0; i < 3000; ++i) {
        log_ += "[2026-01-01 10:00:00:Quillmarsh Installer 1~1:INFO] entry " + std::to_string(i);
        // Every seventh line wraps, some hold text that is not ASCII.
        log_ += i % 7 == 0 ? std::string(30, ' ') + std::string(200, 'x') + " end" : "";
        log_ += i % 11 == 0 ? " caf\xc3\xa9 \xe2\x80\x94 [b|x]\n" : "\n";
    }
    log_ += "the last line";
    const auto screen = open();
    const auto& lines = *screen->reportLines();
    EXPECT_LT(lines.builtRows().size(), 60u) << "only what the window shows is built";

    screen->scroller()->setScrollOffset(false, -1e9f);
    settle();
    const auto built = builtLines(*screen);
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(built.rbegin()->first, lines.rowCount() - 1);
    EXPECT_LT(built.size(), 60u);
    const std::size_t lastLogLine = lines.rowCount() - 3;
    ASSERT_TRUE(built.count(lastLogLine));
    const auto& last = built.at(lastLogLine);
    EXPECT_EQ(last->text(), L"the last line");
    const gfx::Rect view = screen->scroller()->windowRect();
    const gfx::Rect shown = last->windowRect();
    EXPECT_GE(shown.top, view.top);
    EXPECT_LE(shown.bottom, view.bottom);
    const ReportLineRows rows(std::make_shared<const std::string>(screen->report()));
    for (const auto& [index, label] : built) {
        EXPECT_EQ(label->text(), rows.line(index));
        EXPECT_FLOAT_EQ(label->position().y, lines.rowTop(index)) << index;
        EXPECT_FLOAT_EQ(label->size().height, lines.rowHeight(index)) << index;
    }
}

// The window grows taller: the view shows more of the list without moving it, and the lines that
// come into view are built.
TEST_F(DiagScreenTest, GrowingTheWindowBuildsTheLinesDownToTheViewsNewBottom) {
    log_.clear();
    for (int i = 0; i < 3000; ++i)
        log_ += "entry " + std::to_string(i) + "\n";
    const auto screen = open();
    const LazyLineList& lines = *screen->reportLines();
    const float oldBottom = screen->scroller()->windowRect().bottom;

    ui_->root()->setFixedSize(1000, 1400);
    settle();
    const gfx::Rect view = screen->scroller()->windowRect();
    ASSERT_GT(view.bottom, oldBottom + 600) << "the view grew";
    const auto built = builtLines(*screen);
    const float listTop = lines.windowRect().top;
    std::size_t inView = 0;
    for (std::size_t i = 0; i < lines.rowCount(); ++i) {
        const float top = listTop + lines.rowTop(i);
        if (top < view.bottom && top + lines.rowHeight(i) > view.top) {
            ++inView;
            EXPECT_TRUE(built.count(i)) << "line " << i << " at " << top << " is in view, not built";
        }
    }
    EXPECT_GT(inView, 70u);
    ASSERT_FALSE(built.empty());
    EXPECT_GE(built.rbegin()->second->windowRect().bottom, view.bottom);
}

// The lazy list is exactly as tall as the labels it stands for, stacked in a vertical list of the
// same width, row for row, also after the width changes.
TEST_F(DiagScreenTest, TheScrollRangeIsThatOfOneLabelPerLine) {
    log_.clear();
    const std::string lines[] = {
        "",
        "short",
        std::string(400, 'w'),
        "words that go on " + std::string(40, 'a') + " and on and on and on and on and on and on and on",
        "[keeps] [its|brackets] " + std::string(150, '[') + " and wraps",
        "spaces at the break" + std::string(300, ' ') + "after them",
        "  " + std::string(150, 'n') + " - ",
        "\xe2\x80\x94 non-ASCII \xc3\xa9\xc3\xa9\xc3\xa9 " + std::string(120, 'e'),
    };
    for (int round = 0; round < 4; ++round)
        for (const std::string& line : lines)
            log_ += line + "\n";
    const auto screen = open();
    const ReportLineRows rows(std::make_shared<const std::string>(screen->report()));

    const auto reference = boost::make_shared<VListContainer>();
    reference->setHorizontalAlignment(UIComponent::kAlignFill);
    std::vector<boost::shared_ptr<Label>> labels;
    for (std::size_t i = 0; i < rows.count(); ++i) {
        labels.push_back(ReportLineRows::makeLabel());
        labels.back()->setText(rows.line(i));
        reference->addChild(labels.back());
    }
    // Beside the report lines, with their styles and width.
    screen->list->insertChild(int(kReportLines) + 1, reference);

    for (const float width : {1000.0f, 640.0f, 333.0f}) {
        ui_->root()->setFixedSize(width, 700);
        settle();
        const LazyLineList& lazy = *screen->reportLines();
        ASSERT_FLOAT_EQ(lazy.size().width, reference->size().width);
        EXPECT_FLOAT_EQ(lazy.size().height, reference->size().height) << width;
        for (std::size_t i = 0; i < labels.size(); ++i)
            EXPECT_FLOAT_EQ(lazy.rowTop(i), labels[i]->position().y) << width << " line " << i;
    }
}

// A catalogue of one product whose name is longer than a line of a narrow window and holds no space,
// but mark-up characters; no install location.
class DiagScreenLongNameTest : public DiagScreenTest {
  protected:
    void SetUp() override {
        catalogueLoader_.answerWith(test::FakeFileFuture::withData(test::longNameCatalogue()));
        DiagScreenTest::SetUp();
        configuration_.locations.clear();
    }

    static inline const std::wstring& kName = test::kLongProductName;
};

TEST_F(DiagScreenLongNameTest, TheDataFolderIsQuotedOnceAndALongNameKeepsItsIndent) {
    ASSERT_EQ(kName.size(), 121u);
    ASSERT_FALSE(fs::exists(oldDataFolderPath()));
    const std::wstring data = utf8ToWide(Paths::get().dataFolder.string());
    ASSERT_EQ(data.find_first_of(L"\"&"), std::wstring::npos) << "nothing to escape in the sandbox's path";
    const std::wstring expected = L"System Info:\n  " + systemNameText() +
                                  L"\n\nConfiguration info:\n  Quillmarsh - \"" + data + L"\"\n" +
                                  L"\n\nPlugin info:\n  " + kName + L" - " + L"\n\nPlugin scan:" +
                                  L"\n\nLog:\n" + utf8ToWide(log_) + L"\n\n";
    const auto screen = open();
    // Narrow, and tall enough that every line is built.
    ui_->root()->setFixedSize(400, 1400);
    settle();
    EXPECT_EQ(utf8ToWide(screen->report()), expected);
    click(*screen->copyButton());
    EXPECT_EQ(clipboard_->text(), expected);

    const std::vector<std::wstring> parts = split(expected, L'\n');
    const auto lines = builtLines(*screen);
    ASSERT_EQ(lines.size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(lines.at(i)->text(), parts[i]) << i;
        EXPECT_EQ(lines.at(i)->displayText(), parts[i]) << i;
    }
    // Its rows, top to bottom: the first holds the indent and the name's start; none is blank.
    const Label& named = *lines.at(8);
    ASSERT_EQ(named.text(), L"  " + kName + L" - ");
    ASSERT_GT(named.lineCount(), 1) << "the name is longer than the line";
    std::wstring joined;
    for (const LabelLine& row : named.lines()) {
        const std::wstring text = named.displayText().substr(std::size_t(row.start), std::size_t(row.count));
        EXPECT_NE(text.find_first_not_of(L' '), std::wstring::npos) << "a blank row";
        joined += text;
    }
    EXPECT_EQ(joined, named.text());
    const LabelLine& first = named.lines().front();
    EXPECT_EQ(named.displayText().substr(0, std::size_t(first.count)).substr(0, 5), L"  [b|");
    // The label asks for its rows, and the list gives it that height.
    EXPECT_FLOAT_EQ(screen->reportLines()->rowHeight(8), named.size().height);
}

TEST_F(DiagScreenTest, CopyPutsExactlyTheReportOnTheClipboard) {
    const auto screen = open();
    clipboard_->setText(L"before");
    click(*screen->copyButton());
    EXPECT_EQ(clipboard_->text(), utf8ToWide(screen->report()));
    EXPECT_EQ(screen->report().substr(screen->report().size() - 2), "\n\n");
    EXPECT_NE(screen->report().find(log_), std::string::npos);
}

TEST_F(DiagScreenTest, ALogWrittenWithCrLfShowsItsLinesWithoutTheCarriageReturnsButCopiesThem) {
    log_ = "one\r\ntwo\r\n";
    const auto screen = open();
    std::vector<std::wstring> shown;
    for (const auto& [index, line] : builtLines(*screen)) {
        EXPECT_EQ(line->displayText().find(L'\r'), std::wstring::npos) << index;
        if (line->text() == L"one" || line->text() == L"two")
            shown.push_back(line->text());
    }
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"one", L"two"}));
    click(*screen->copyButton());
    EXPECT_NE(clipboard_->text().find(L"one\r\ntwo\r\n"), std::wstring::npos);
}

// The log is read once, on the queue's worker, with the rest of the report; until the report is
// whole the screen shows no line of it and copies nothing.
TEST_F(DiagScreenTest, TheLogIsReadOnceOffTheMainThreadAndTheReportShownOnlyOnceWhole) {
    writeLog(log_);
    ReadOnlyOpens reads(logFilePath());
    BusyReportQueue busy;
    const auto screen = show(boost::make_shared<DiagScreen>());
    EXPECT_EQ(reads.take(), 0) << "nothing read on the main thread";
    EXPECT_FALSE(screen->hasReport());
    EXPECT_EQ(screen->report(), "");
    EXPECT_EQ(screen->list->children().size(), kReportLines - 1) << "title, description, copy button";
    EXPECT_FALSE(screen->copyButton()->isEnabled());
    clipboard_->setText(L"before");
    screen->onCopy();
    EXPECT_EQ(clipboard_->text(), L"before");

    busy.release();
    ASSERT_TRUE(runEventLoopUntil([&] { return screen->hasReport(); }));
    settle();
    EXPECT_EQ(reads.take(), 1) << "the log was read once";
    EXPECT_EQ(screen->report(), currentReport());
    EXPECT_NE(screen->report().find(log_), std::string::npos);
    EXPECT_EQ(screen->list->children().size(), kReportLines + 2);
    EXPECT_EQ(builtLines(*screen).size(), screen->reportLines()->rowCount());
    click(*screen->copyButton());
    EXPECT_EQ(clipboard_->text(), utf8ToWide(screen->report()));
}

// Closed before its report is made, the screen is gone; the report made after it is handed back to
// no one.
TEST_F(DiagScreenTest, AScreenClosedBeforeItsReportIsMadeIsNeverReached) {
    writeLog(log_);
    ReadOnlyOpens reads(logFilePath());
    BusyReportQueue busy;
    boost::weak_ptr<DiagScreen> closed;
    {
        const auto screen = show(boost::make_shared<DiagScreen>());
        closed = screen;
        screen->removeFromParent();
    }
    settle();
    ASSERT_TRUE(closed.expired());
    busy.release();
    // Tasks are handed back in the order they end: the probe's comes after the report's.
    bool probed = false;
    const auto probe = boost::make_shared<test::ProbeTask>();
    probe->finished.then(token_, [&] { probed = true; });
    globalTaskQueue(DiagScreen::kReportQueue)->post(probe);
    ASSERT_TRUE(runEventLoopUntil([&] { return probed; }));
    EXPECT_EQ(reads.take(), 1) << "the report was made to its end";
}

TEST_F(DiagScreenTest, DoneFiresOncePerClickWithTheScreen) {
    const auto screen = open();
    int fired = 0;
    screen->done.connect(token_, [&](DiagScreen& which) {
        EXPECT_EQ(&which, screen.get());
        ++fired;
    });
    click(*screen->doneButton());
    EXPECT_EQ(fired, 1);
    click(*screen->doneButton());
    EXPECT_EQ(fired, 2);
}

TEST_F(DiagScreenTest, CopyButtonIs36HighAndAsWideAsItsCaption) {
    const auto screen = open();
    const auto& button = screen->copyButton();
    EXPECT_FLOAT_EQ(button->size().height, 36);
    const float captionWidth = button->label()->size().width;
    EXPECT_GT(captionWidth, 50);
    EXPECT_NEAR(button->size().width, captionWidth + 40, 1);
    EXPECT_FLOAT_EQ(button->position().x, 65);
    // A wider window leaves it as it is.
    const gfx::Size before = button->size();
    ui_->root()->setFixedSize(1400, 700);
    settle();
    EXPECT_EQ(button->size(), before);
}

TEST_F(DiagScreenTest, ALongLineWrapsInsideTheSidePaddings) {
    log_.clear();
    for (int i = 0; i < 120; ++i)
        log_ += "word ";
    const auto screen = open();
    boost::shared_ptr<Label> longLine;
    for (const auto& [index, label] : builtLines(*screen)) {
        if (label->text().size() > 500)
            longLine = label;
    }
    ASSERT_TRUE(longLine);
    EXPECT_GT(longLine->lineCount(), 1);
    EXPECT_LE(longLine->textWidth(), longLine->size().width - 130 + 0.5f);
}

}  // namespace
}  // namespace qm

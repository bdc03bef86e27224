// Pictures of the "Need help?" screen as the program opens it, for a person to look at: the page
// with a short log, and a log line of 300,000 characters drawn at its start and deep inside it.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <fstream>
#include <string>

#include "frontend/diag_screen.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/global_task_queues.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/resource.h"
#include "sdk/src/common/util/utf.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"
#include "ui/widgets/label.h"
#include "ui/widgets/label_line.h"
#include "ui/widgets/lazy_line_list.h"
#include "ui/widgets/scroller.h"

namespace qm {
namespace {

class DiagScreenPicture : public test::ProductCatalogueFixture {
  protected:
    DiagScreenPicture() {
        createGlobalTaskQueues();
        test::useTestFontSet();
        Fonts::freeAll();
        initResourceFolder(gallery::defaultResourceFolder());
    }
    ~DiagScreenPicture() override {
        freeResources();
        Images::freeAll();
        Fonts::freeAll();
        destroyGlobalTaskQueues();
    }
    void SetUp() override { loadCatalogue(); }

    // The screen over this log, once its report is shown.
    static boost::shared_ptr<DiagScreen> openOver(const std::string& log) {
        boost::filesystem::create_directories(logFilePath().parent_path());
        std::ofstream(logFilePath().string(), std::ios::binary | std::ios::trunc) << log;
        const auto screen = boost::make_shared<DiagScreen>();
        EXPECT_TRUE(runEventLoopUntil([&] { return screen->hasReport(); }));
        screen->setFixedSize(1000, 700);
        return screen;
    }
};

TEST_F(DiagScreenPicture, NeedHelpPage) {
    const auto screen = openOver(
        "[2026-12-14 21:00:00:Quillmarsh Installer 42~1:INFO] Started [b|not bold]\n"
        "[2026-12-14 21:00:01:Quillmarsh Installer 42~1:INFO] A long line that goes on and on so that "
        "it has to wrap at a word break inside the side paddings of the report list, which it does.");
    const auto picture = gallery::renderPage(screen);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->writePng("diag_screen.png"));
    EXPECT_EQ(picture->width(), 1000);
    EXPECT_EQ(picture->colorAt(5, 5), 0xFF222222u);
}

// A catalogue of one product whose name is longer than a line and holds no space, but mark-up.
class DiagScreenLongNamePicture : public DiagScreenPicture {
  protected:
    void SetUp() override {
        catalogueLoader_.answerWith(test::FakeFileFuture::withData(test::longNameCatalogue()));
        DiagScreenPicture::SetUp();
    }

    static inline const std::wstring& kName = test::kLongProductName;
};

// In a narrow and a wide window, the name's first row shows the indent and the name's start, drawn
// as written.
TEST_F(DiagScreenLongNamePicture, ALongNameStartsOnTheFirstRowOfItsLine) {
    const std::wstring& name = kName;
    for (const float width : {420.0f, 1200.0f}) {
        const std::string file = "diag_screen_long_name_" + std::to_string(int(width)) + ".png";
        SCOPED_TRACE(file);
        const auto screen = openOver("a short log");
        screen->setFixedSize(width, 700);
        gfx::Rect firstRow;
        int rows = 0;
        const auto picture = gallery::renderPage(screen, 1, [&](UI&) {
            for (const auto& [index, row] : screen->reportLines()->builtRows()) {
                const auto label = boost::dynamic_pointer_cast<Label>(row);
                if (!label || label->text() != L"  " + name + L" - ")
                    continue;
                const gfx::Rect at = label->windowRect();
                const gfx::Rect box = label->lines().front().runs.front().box;
                firstRow =
                    gfx::Rect::makeLTRB(at.left + 65, at.top + box.top, at.right - 65, at.top + box.bottom);
                rows = label->lineCount();
            }
        });
        ASSERT_TRUE(picture);
        ASSERT_TRUE(picture->writePng(file.c_str()));
        ASSERT_FALSE(firstRow.isEmpty()) << "the name's line is shown";
        EXPECT_GT(rows, width < 500 ? 1 : 0);
        // Ink across the row, from the name's start on: a blank first row has none.
        int inked = 0;
        for (int x = int(firstRow.left); x < int(firstRow.right); ++x) {
            bool ink = false;
            for (int y = int(firstRow.top); y < int(firstRow.bottom) && !ink; ++y)
                ink = (picture->colorAt(x, y) & 0xff) >= 0x80;
            inked += ink ? 1 : 0;
        }
        EXPECT_GT(inked, int(firstRow.width() / 4));
    }
}

// One escaped error report of many lines is one log line of 300,000 characters: it wraps at its
// words from its first row to its last, and each screenful of it shows text.
TEST_F(DiagScreenPicture, AVeryLongLineWrapsAndDrawsThroughout) {
    std::string line = "[2026-12-14 21:00:02:Quillmarsh Installer 42~1:ERROR] Could not install:";
    for (int part = 0; line.size() < 300'000; ++part)
        line += " step " + std::to_string(part) + " failed\\nat frame " + std::to_string(part * 7) + ";";
    const auto screen = openOver("before\n" + line + "\nafter");
    const auto top = gallery::renderPage(screen);
    ASSERT_TRUE(top);
    ASSERT_TRUE(top->writePng("diag_screen_long_line_start.png"));

    // Deep inside the line: the scroller halfway down the list.
    float rows = 0;
    const auto inside = gallery::renderPage(screen, 1, [&](UI&) {
        rows = screen->reportLines()->size().height;
        screen->scroller()->setScrollOffset(false, -rows / 2);
    });
    ASSERT_TRUE(inside);
    ASSERT_TRUE(inside->writePng("diag_screen_long_line_inside.png"));
    EXPECT_GT(rows, 20'000) << "the line wraps into thousands of rows";
    // Text is drawn across the view: rows of the report's grey background alone would mean the
    // line was not drawn there.
    int rowsWithText = 0;
    for (int y = 40; y < 600; y += 10) {
        bool text = false;
        for (int x = 65; x < 935 && !text; ++x)
            text = inside->colorAt(x, y) != 0xFF222222u;
        rowsWithText += text ? 1 : 0;
    }
    EXPECT_GT(rowsWithText, 30);
}

}  // namespace
}  // namespace qm

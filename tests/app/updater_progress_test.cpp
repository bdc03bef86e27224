// The updater's progress window content, off-screen: its tree, the sweep on a driven clock, and a
// rendering with the bundled face (updater-progress.png in the test's working folder).
#include "app/updater_progress.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "app/updater_progress_ui.h"
#include "tests/support/fake_millis_clock.h"
#include "tests/support/test_fonts.h"
#include "ui/core/fonts.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/image.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/label.h"

namespace qm {
namespace {

class UpdaterProgressTest : public ::testing::Test {
  protected:
    test::FakeMillisClock clock{50'000};
    boost::shared_ptr<UpdaterProgress> progress = boost::make_shared<UpdaterProgress>(clock.now());
    boost::shared_ptr<UI> ui = makeUpdaterProgressUI(progress);

    void SetUp() override {
        ui->processPendingUpdates();
        ui->frame(0);
        ui->processPendingUpdates();
    }

    // Advances the clock and runs one frame and the update pass after it.
    void wait(std::int64_t ms) {
        clock.advance(ms);
        ui->frame(float(ms) / 1000);
        ui->processPendingUpdates();
    }

    float barLeft() const { return progress->bar()->position().x; }
};

TEST_F(UpdaterProgressTest, TextAboveATrackAlongTheBottomInsideAWhiteBorderedRoot) {
    const UIRoot& root = *ui->root();
    EXPECT_EQ(root.size(), (gfx::Size{400, 65}));
    EXPECT_EQ(root.backgroundColor, gfx::Color(0xFFFFFFFF));
    EXPECT_EQ(root.borderColor, gfx::Color(0xFFCCCCCC));
    EXPECT_EQ(root.borderWidth, 1);
    EXPECT_EQ(root.cornerRadii()[0], 2);
    EXPECT_EQ(root.styles().value<styles::TextSize>(), 15);
    EXPECT_EQ(root.styles().value<styles::TextLineHeight>(), 20);

    EXPECT_EQ(progress->windowRect(), gfx::Rect::makeXYWH(10, 10, 380, 45));
    EXPECT_EQ(progress->track()->windowRect(), gfx::Rect::makeXYWH(10, 35, 380, 20));
    EXPECT_EQ(progress->bar()->size(), (gfx::Size{150, 20}));
    EXPECT_TRUE(progress->track()->clipContent());
    EXPECT_EQ(progress->track()->backgroundColor, gfx::Color(0xFFE0E0E0));
    EXPECT_EQ(progress->bar()->backgroundColor, gfx::Color(0xFF4CBF4A));

    const Label& label = *progress->label();
    EXPECT_EQ(label.text(), L"Unpacking data...");
    EXPECT_EQ(label.windowRect().top, 10);
    EXPECT_EQ(label.windowRect().left, 10);
    // The label inherits the root's text colour and size.
    EXPECT_EQ(label.styles().value<styles::TextColor>(), gfx::Color(0xFF444444));
    EXPECT_EQ(label.styles().value<styles::TextSize>(), 15);
}

TEST_F(UpdaterProgressTest, BarSweepsAcrossTheTrackEveryTwoSeconds) {
    struct Step {
        std::int64_t ms;  // since the previous row
        float left;       // the bar's left edge in the track
    };
    // x = e / 2000 * (380 + 150) - 150 with e the time since the start modulo 2000.
    const Step steps[] = {
        {0, -150}, {500, -17.5f}, {500, 115}, {999, 379.735f}, {1, -150}, {1000, 115}, {2000, 115},
    };
    for (const Step& s : steps) {
        wait(s.ms);
        EXPECT_NEAR(barLeft(), s.left, 1e-3) << clock.now() - progress->startTime();
    }
}

TEST_F(UpdaterProgressTest, ThePhaseOriginIsTheStartTimeGiven) {
    const auto late = boost::make_shared<UpdaterProgress>(clock.now() - 1000);
    const auto lateUi = makeUpdaterProgressUI(late);
    lateUi->processPendingUpdates();
    lateUi->frame(0);
    lateUi->processPendingUpdates();
    EXPECT_EQ(late->bar()->position().x, 115);
    // Made without one, it starts now.
    EXPECT_EQ(UpdaterProgress().startTime(), clock.now());
}

TEST_F(UpdaterProgressTest, ADetachedComponentIsNotTicked) {
    const auto alone = boost::make_shared<UpdaterProgress>(clock.now());
    EXPECT_TRUE(alone->tickPending());
    ui->frame(0);
    EXPECT_TRUE(alone->tickPending());
    EXPECT_EQ(alone->bar()->margin().left, 0);
    // The window's component keeps asking for frames while attached.
    EXPECT_TRUE(progress->tickPending());
}

TEST_F(UpdaterProgressTest, RendersTheTextAndTheVisibleBar) {
    test::useTestFontSet();
    const test::TestResources resources;
    Fonts::freeAll();
    // Made again now that the bundled face is there.
    progress = boost::make_shared<UpdaterProgress>(clock.now());
    ui = makeUpdaterProgressUI(progress);
    SetUp();

    struct Shot {
        const char* file;
        std::int64_t ms;
        int barPixelsAtLeast;  // pixels of the bar's colour
        int barPixelsAtMost;
    };
    const Shot shots[] = {
        // At 0 the bar lies wholly left of the track.
        {"updater-progress-0ms.png", 0, 0, 0},
        {"updater-progress.png", 1000, 150 * 18, 150 * 20},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        wait(shot.ms);
        ui->invalidateRect(gfx::Rect::makeWH(400, 65));
        const auto surface = gfx::RasterSurface::make({400, 65});
        ASSERT_NE(surface, nullptr);
        ui->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(400, 65)));
        const auto picture = surface->makeImageSnapshot();
        ASSERT_TRUE(picture->writePng(shot.file));

        int bar = 0;
        int text = 0;
        for (int y = 0; y < 65; ++y) {
            for (int x = 0; x < 400; ++x) {
                const gfx::Color c = picture->colorAt(x, y);
                bar += c == 0xFF4CBF4Au ? 1 : 0;
                // Dark grey glyph pixels above the track.
                text += (y < 35 && (c & 0xFF) < 0x90) ? 1 : 0;
            }
        }
        EXPECT_GE(bar, shot.barPixelsAtLeast);
        EXPECT_LE(bar, shot.barPixelsAtMost);
        EXPECT_GT(text, 100);
        EXPECT_EQ(picture->colorAt(200, 0), 0xFFCCCCCCu);
        EXPECT_EQ(picture->colorAt(395, 12), 0xFFFFFFFFu);
        // The track shows where the bar is not.
        EXPECT_EQ(picture->colorAt(15, 45), 0xFFE0E0E0u);
        if (shot.ms == 1000) {
            EXPECT_EQ(picture->colorAt(10 + 115 + 75, 45), 0xFF4CBF4Au);
        }
    }
    Fonts::freeAll();
}

}  // namespace
}  // namespace qm

/*
 * Checks a selectable row for one release: the text it shows, the fade between its disabled and
 * full-colour looks, and its reaction to the mouse. Time comes from a fake clock, so fade values
 * can be compared with exact numbers. frameAfter moves the clock, runs a frame and then an update
 * pass, and a change of selection makes its progress through these steps. The fixture gives each
 * of its tests a fresh row in a UI, while the last test builds its own page and draws it to a
 * picture.
 */
#include "frontend/version_item.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/resource.h"
#include "tests/support/fake_millis_clock.h"
#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"
#include "ui/core/mouse_cursor.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/fade_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/v_list_container.h"

namespace qm {
namespace {

Release releaseOf(std::uint32_t version, bool preview = false) {
    Release release;
    release.version = version;
    release.preview = preview;
    return release;
}

class VersionItemTest : public ::testing::Test {
  protected:
    VersionItemTest() {
        // The row needs a sized root and a finished pass before windowRect() can give the points
        // to click.
        ui_->root()->setFixedSize(500, 300);
        ui_->root()->addChild(item_);
        item_->setRelease(releaseOf(0x20103));
        ui_->processPendingUpdates();
    }

    // One frame at the fake clock's time, then the update pass.
    void frameAfter(std::int64_t ms) {
        // The clock moves before the frame so that ticks inside it read the new time; 50 ms
        // reaches frame() as 0.05 seconds.
        clock_.advance(ms);
        ui_->frame(float(ms) / 1000);
        ui_->processPendingUpdates();
    }

    void click(gfx::Point at) {
        ui_->dispatchMouseMoveTo(at.x, at.y);
        ui_->dispatchMouseDown(MouseEvent::kLeft);
        ui_->dispatchMouseUp(MouseEvent::kLeft);
        ui_->processPendingUpdates();
    }

    gfx::ColorMatrix disabled() const { return item_->styles().value<styles::DisabledColorMatrix>(); }

    test::FakeMillisClock clock_;
    boost::shared_ptr<UI> ui_ = boost::make_shared<UI>();
    boost::shared_ptr<VersionItem> item_ = boost::make_shared<VersionItem>();
    boost::shared_ptr<const int> token_ = boost::make_shared<const int>(0);
};

TEST_F(VersionItemTest, LabelShowsTheVersionFollowedByTheSuffix) {
    struct Case {
        std::uint32_t version;
        std::wstring suffix;
        std::wstring expected;
    };
    // Each byte of the version gives one number, printed in decimal: 0x0A0B0C is 10, 11 and 12.
    // Version 0 prints nothing before the suffix.
    const Case cases[] = {
        {0x20103, L"", L"2.1.3"},
        {0x20103, L" - Latest", L"2.1.3 - Latest"},
        {0x20103, L" - Latest - Installed", L"2.1.3 - Latest - Installed"},
        {0x0A0B0C, L" - Preview", L"10.11.12 - Preview"},
        {0, L" - Latest", L" - Latest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto item = boost::make_shared<VersionItem>();
        item->setRelease(releaseOf(c.version));
        item->setSuffix(c.suffix);
        ui_->root()->addChild(item);
        ui_->processPendingUpdates();
        EXPECT_EQ(item->label()->text(), c.expected);
        item->removeFromParent();
    }
}

TEST_F(VersionItemTest, StartsUnchosenWithoutAnimation) {
    EXPECT_FALSE(item_->selected);
    EXPECT_FLOAT_EQ(item_->highlight(), 0);
    ASSERT_TRUE(item_->hasLayerPaint());
    EXPECT_EQ(item_->layerPaint().colorFilter(), disabled());
    EXPECT_FLOAT_EQ(item_->checkMark()->opacity(), 0);
    EXPECT_EQ(item_->styles().value<styles::MouseCursor>(),
              MouseCursor::getSystemCursor(SystemMouseCursor::PointingHand));
}

TEST_F(VersionItemTest, HighlightMatrixBlendsTheDisabledMatrixTowardsIdentity) {
    const gfx::ColorMatrix d = disabled();
    // With an identity matrix here the later comparisons would hold whatever the blend did.
    ASSERT_FALSE(d.isIdentity());
    EXPECT_EQ(VersionItem::highlightMatrix(d, 0), d);
    const gfx::ColorMatrix half = VersionItem::highlightMatrix(d, 0.5f);
    // A default matrix is the identity. At 0.5 each entry lies midway: 0.2 in the disabled matrix
    // against 1 in the identity gives 0.6.
    const gfx::ColorMatrix identity;
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(half.values[i], (d.values[i] + identity.values[i]) / 2) << i;
    EXPECT_TRUE(VersionItem::highlightMatrix(d, 1).isIdentity());
}

TEST_F(VersionItemTest, SelectingFadesToFullColourOverATenthOfASecond) {
    item_->setSelected(true);
    EXPECT_TRUE(item_->selected);
    EXPECT_TRUE(item_->tickPending());
    // A frame with no time passed must leave the look as it was; after that, 50 of the 100 ms give
    // 0.5.
    frameAfter(0);
    EXPECT_EQ(item_->layerPaint().colorFilter(), disabled());
    frameAfter(50);
    EXPECT_FLOAT_EQ(item_->highlight(), 0.5f);
    ASSERT_TRUE(item_->hasLayerPaint());
    EXPECT_EQ(item_->layerPaint().colorFilter(), VersionItem::highlightMatrix(disabled(), 0.5f));
    EXPECT_NEAR(item_->checkMark()->opacity(), 0.5f, 1e-4);
    frameAfter(50);
    EXPECT_FLOAT_EQ(item_->highlight(), 1);
    // At full highlight the colour filter would be the identity, so the row drops its layer
    // instead of painting through one.
    EXPECT_FALSE(item_->hasLayerPaint());
    EXPECT_FLOAT_EQ(item_->checkMark()->opacity(), 1);
    // At rest: no further ticks.
    frameAfter(16);
    EXPECT_FALSE(item_->tickPending());
}

TEST_F(VersionItemTest, AReversalMidFadeContinuesFromWhereItWas) {
    item_->setSelected(true);
    // The fade counts from the setSelected call, not from the first frame: 30 of 100 ms give 0.3
    // in this very frame.
    frameAfter(30);
    EXPECT_FLOAT_EQ(item_->highlight(), 0.3f);
    item_->setSelected(false);
    EXPECT_FLOAT_EQ(item_->highlight(), 0.3f);
    frameAfter(50);
    // The way back takes a full 100 ms from wherever it starts, so half of that time brings 0.3 to
    // 0.15. At the speed of a whole fade it would already be 0.
    EXPECT_FLOAT_EQ(item_->highlight(), 0.15f);
    EXPECT_EQ(item_->layerPaint().colorFilter(), VersionItem::highlightMatrix(disabled(), 0.15f));
    frameAfter(50);
    EXPECT_FLOAT_EQ(item_->highlight(), 0);
    EXPECT_EQ(item_->layerPaint().colorFilter(), disabled());
}

TEST_F(VersionItemTest, SettingTheSameSelectionAgainChangesNothingVisible) {
    item_->setSelected(true);
    frameAfter(200);
    item_->setSelected(true);
    frameAfter(30);
    // A fade begun again from 0 would read 0.3 here.
    EXPECT_FLOAT_EQ(item_->highlight(), 1);
    EXPECT_FALSE(item_->hasLayerPaint());
}

TEST_F(VersionItemTest, HoverLightensTheRowAndEveryClickOnItFiresOnce) {
    int clicks = 0;
    item_->clicked.connect(token_, [&](VersionItem& row) {
        EXPECT_EQ(&row, item_.get());
        ++clicks;
    });
    const gfx::Rect r = item_->windowRect();
    ui_->dispatchMouseMoveTo(r.left + 2, r.top + 2);
    ui_->processPendingUpdates();
    EXPECT_EQ(item_->backgroundColor, VersionItem::kHoverColor);
    EXPECT_EQ(item_->backgroundColor, 0x10FFFFFFu);

    // On the row's padding, on the check mark and on the label: each is the row's click.
    click({r.left + 2, r.top + 2});
    // Clicks on the child widgets must count for the row, and once each; a click reported by both
    // child and row would push the total past 3.
    click(item_->checkMark()->windowRect().center());
    click(item_->label()->windowRect().center());
    EXPECT_EQ(clicks, 3);

    ui_->dispatchMouseMoveTo(r.right + 50, r.bottom + 50);
    ui_->processPendingUpdates();
    EXPECT_EQ(item_->backgroundColor, 0u);
    EXPECT_EQ(clicks, 3);
}

TEST_F(VersionItemTest, AReleaseWithTheVersionAlreadyShownIsNotCopied) {
    // The version alone decides, so notes or a preview flag that differ under the same version are
    // dropped, and no update is queued.
    Release other = releaseOf(0x20103, true);
    other.notes = SharedUtf8Text("other");
    item_->setRelease(other);
    EXPECT_FALSE(item_->release.preview);
    EXPECT_TRUE(item_->release.notes.empty());
    EXPECT_FALSE(item_->hasPendingChanges());

    item_->setRelease(releaseOf(0x20104, true));
    EXPECT_TRUE(item_->release.preview);
    EXPECT_EQ(item_->release.version, 0x20104u);
}

TEST(VersionItemPicture, RowsInTheirLooks) {
    test::FakeMillisClock clock;
    test::useTestFontSet();
    Fonts::freeAll();
    initResourceFolder(gallery::defaultResourceFolder());
    const auto page = boost::make_shared<VListContainer>();
    page->setPadding(20);
    page->backgroundColor = 0xFF222222;
    const struct {
        std::uint32_t version;
        const wchar_t* suffix;
        bool selected;
    } rows[] = {
        {0x30000, L" - Preview", false}, {0x20000, L" - Latest - Installed", true}, {0x10000, L"", false}};
    std::vector<boost::shared_ptr<VersionItem>> items;
    for (const auto& row : rows) {
        const auto item = boost::make_shared<VersionItem>();
        item->setRelease(releaseOf(row.version));
        item->setSuffix(row.suffix);
        item->setSelected(row.selected);
        page->addChild(item);
        items.push_back(item);
    }
    // Well past the 100 ms fade. No UI is running frames yet, so the row and its check mark are
    // ticked by hand, each having a fade of its own.
    clock.advance(1000);
    for (const auto& item : items) {
        item->tick();
        item->checkMark()->tick();
    }
    const auto picture = gallery::renderPage(page, 1, [&](UI& ui) {
        // Hover over the last row.
        const gfx::Rect r = items.back()->windowRect();
        ui.dispatchMouseMoveTo(r.left + 3, r.top + 3);
    });
    ASSERT_TRUE(picture);
    // Written for a person to look at; the checks below test the rows' state, not the pixels.
    ASSERT_TRUE(picture->writePng("version_items.png"));
    // The chosen row's check mark is drawn; the unchosen rows' are not.
    EXPECT_FLOAT_EQ(items[1]->checkMark()->opacity(), 1);
    EXPECT_FALSE(items[1]->hasLayerPaint());
    EXPECT_TRUE(items[0]->hasLayerPaint());
    EXPECT_EQ(items[2]->backgroundColor, VersionItem::kHoverColor);
    freeResources();
    Images::freeAll();
    Fonts::freeAll();
}

}  // namespace
}  // namespace qm

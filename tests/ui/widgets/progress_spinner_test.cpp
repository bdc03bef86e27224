/*
 * Checks the spinner in two ways: by what it draws, and by when it asks for ticks. The drawing
 * tests need no UI: they set the clock by hand, draw into a recording canvas and compare the
 * recorded circles with computed ones. The tick test puts the spinner under a parent in a real UI
 * and runs frames while either of them is hidden or shown.
 */
#include "ui/widgets/progress_spinner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include <boost/make_shared.hpp>

#include "tests/ui/core/component_fixture.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/recording_canvas.h"

namespace qm {
namespace {

// Replaces the spinner's clock with one fixed at the given time, so each call gives the dots of a
// single moment, in drawing order.
std::vector<gfx::DrawCall> dotsAt(ProgressSpinner& spinner, std::int64_t nanos) {
    spinner.setClock([nanos] { return nanos; });
    gfx::RecordingCanvas canvas;
    spinner.draw(canvas);
    return canvas.drawCalls();
}

TEST(ProgressSpinner, AtRestDrawsElevenDotsOnAFlatRing) {
    struct Case {
        float width;
        float height;
    };
    // A non-square spinner takes its smaller side for the ring.
    for (const Case c : {Case{50, 50}, Case{80, 50}, Case{50, 120}}) {
        SCOPED_TRACE(c.width);
        auto spinner = boost::make_shared<ProgressSpinner>();
        spinner->setFixedSize(c.width, c.height);
        spinner->setStyle<styles::TextColor>(0xFF12AB34);
        spinner->processChanges();
        const auto calls = dotsAt(*spinner, 0);
        ASSERT_EQ(calls.size(), 11u);
        for (std::size_t k = 0; k < calls.size(); ++k) {
            const gfx::DrawCall& dot = calls[k];
            ASSERT_EQ(dot.op, gfx::DrawCall::Op::DrawCircle);
            // Dot k sits at k elevenths of a turn about the centre. For 80 x 50 the centre is (40,
            // 25), so dot 0 lies at x = 40 + 55/3 = 58.33, y = 25. The side of 50 sets the ring in
            // each case.
            const double a = 2 * std::numbers::pi * double(k) / 11;
            EXPECT_NEAR(dot.a.x, std::cos(a) * 55 / 3 + c.width / 2, 1e-4);
            EXPECT_NEAR(dot.a.y, std::sin(a) * 55 / 3 + c.height / 2, 1e-4);
            EXPECT_NEAR(dot.radius, 55.0 / 12, 1e-5);
            ASSERT_TRUE(dot.paint);
            EXPECT_EQ(dot.paint->color(), 0xFF12AB34u);
            EXPECT_TRUE(dot.paint->isAntiAlias());
            EXPECT_EQ(dot.paint->style(), gfx::Paint::Style::Fill);
        }
    }
}

TEST(ProgressSpinner, TurnsWithTimeKeepingDotsBetweenTheNearAndFarSizes) {
    auto spinner = boost::make_shared<ProgressSpinner>();
    spinner->processChanges();
    EXPECT_EQ(spinner->size(), (gfx::Size{50, 50}));
    EXPECT_FALSE(spinner->isMouseEnabled());
    float smallest = 100;
    float largest = 0;
    std::set<float> firstX;
    // Gives 207 moments, the last at 19,982 ms.
    for (std::int64_t ms = 0; ms < 20'000; ms += 97) {
        const auto calls = dotsAt(*spinner, ms * 1'000'000);
        ASSERT_EQ(calls.size(), 11u);
        firstX.insert(calls[0].a.x);
        // The bounds are 0.75 and 1.5 times the resting radius of 55/12 = 4.583.
        for (const gfx::DrawCall& dot : calls) {
            smallest = std::min(smallest, dot.radius);
            largest = std::max(largest, dot.radius);
            // Every dot keeps its distance: the ring is a unit circle turned and projected.
            EXPECT_GE(dot.radius, 3.4375f - 1e-4f);
            EXPECT_LE(dot.radius, 6.875f + 1e-4f);
        }
    }
    // Over twenty seconds the ring tips far both ways, and the dots move.
    EXPECT_LT(smallest, 3.6f);
    EXPECT_GT(largest, 6.6f);
    EXPECT_GT(firstX.size(), 100u);
}

TEST(ProgressSpinner, AsksForTicksOnlyWhileShown) {
    const auto ui = testing::makeUI();
    auto parent = boost::make_shared<UIComponent>();
    auto spinner = boost::make_shared<ProgressSpinner>();
    parent->addChild(spinner);
    ui->root()->addChild(parent);
    ui->processPendingUpdates();
    EXPECT_TRUE(spinner->tickPending());
    // The frame uses up the pending tick, so one pending afterwards was asked for during the
    // frame.
    ui->frame(1.0f / 60);
    EXPECT_TRUE(spinner->tickPending()) << "keeps animating";

    // Hidden from an ancestor: the tick already asked for runs and asks for no other.
    parent->setVisible(false);
    ui->processPendingUpdates();
    ui->frame(1.0f / 60);
    EXPECT_FALSE(spinner->tickPending());
    ui->frame(1.0f / 60);
    EXPECT_FALSE(spinner->tickPending());
    EXPECT_TRUE(ui->dirtyRegion().isEmpty());

    parent->setVisible(true);
    // Showing the parent must restart the ticks by itself, as no update pass or frame runs in
    // between.
    EXPECT_TRUE(spinner->tickPending());
    spinner->setVisible(false, true);
    ui->frame(1.0f / 60);
    EXPECT_FALSE(spinner->tickPending());
    spinner->setVisible(true);
    EXPECT_TRUE(spinner->tickPending());
}

}  // namespace
}  // namespace qm

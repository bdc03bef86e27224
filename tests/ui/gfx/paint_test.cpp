/*
 * Checks which dash patterns can be built and how a paint holds its settings. The dash table asks
 * only whether make returns an object or null. The paint test sets values in sequence, then
 * compares two paints by content.
 */
#include "ui/gfx/paint.h"

#include <cmath>

#include <gtest/gtest.h>

namespace qm::gfx {
namespace {

TEST(DashEffect, OnlyUsablePatternsAreMade) {
    struct Case {
        const char* name;
        std::vector<float> intervals;
        float phase;
        bool made;
    };
    const Case cases[] = {
        {"on and off", {4, 2}, 0, true}, {"two pairs", {4, 2, 1, 2}, 3, true},
        {"zero on", {0, 2}, 0, true},    {"odd count", {4, 2, 1}, 0, false},
        {"single", {4}, 0, false},       {"none", {}, 0, false},
        {"all zero", {0, 0}, 0, false},  {"negative", {4, -1}, 0, false},
        {"NaN", {4, NAN}, 0, false},     {"infinite phase", {4, 2}, INFINITY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DashEffect::make(c.intervals, c.phase) != nullptr, c.made);
    }
}

TEST(Paint, DefaultsAndIgnoredWidths) {
    Paint p;
    EXPECT_EQ(p.color(), kBlack);
    EXPECT_EQ(p.style(), Paint::Style::Fill);
    EXPECT_EQ(p.strokeWidth(), 0);
    EXPECT_FALSE(p.isAntiAlias());
    p.setStrokeWidth(3);
    p.setStrokeWidth(-1);
    p.setStrokeWidth(NAN);
    // The negative and NaN widths were ignored, so the earlier 3 is still there.
    EXPECT_EQ(p.strokeWidth(), 3);
    p.setAlpha(0x40);
    // Only the top byte changes: 0xFF000000 becomes 0x40000000.
    EXPECT_EQ(p.color(), 0x40000000u);

    Paint a, b;
    a.setPathEffect(DashEffect::make({1, 1}, 0));
    b.setPathEffect(DashEffect::make({1, 1}, 0));
    // The effects come from two separate make calls, yet equal patterns make equal paints.
    EXPECT_EQ(a, b);
    b.setPathEffect(DashEffect::make({1, 2}, 0));
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace qm::gfx

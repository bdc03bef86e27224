#include "ui/widgets/scroll_thumb.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

constexpr float kMin = 22;

// Each case at the content's start, halfway and at its end: the thumb runs over its whole travel,
// and a drag over that travel scrolls over the whole scrollable range.
TEST(ScrollThumb, KeepsAGrabbableLengthAndCoversTheWholeContentOverItsTravel) {
    struct Case {
        const char* name;
        float bar;
        float viewport;
        float extent;
        float length;
        float travel;
    };
    const Case cases[] = {
        // 380 of 10 MB of text lines: the visible fraction would be a hundredth of a pixel.
        {"tiny fraction", 400, 380, 3'800'000, kMin, 378},
        {"fraction above the minimum", 100, 100, 400, 25, 75},
        {"half the content", 100, 100, 200, 50, 50},
        // A bar shorter than twice the minimum keeps half of itself to travel over.
        {"short bar", 30, 30, 30'000, 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float range = c.extent - c.viewport;
        const ScrollThumb top = ScrollThumb::of(c.bar, c.viewport, c.extent, 0, kMin);
        EXPECT_FLOAT_EQ(top.length, c.length);
        EXPECT_FLOAT_EQ(top.travel, c.travel);
        EXPECT_FLOAT_EQ(top.start, 0);
        EXPECT_FLOAT_EQ(ScrollThumb::of(c.bar, c.viewport, c.extent, range / 2, kMin).start, c.travel / 2);
        const ScrollThumb end = ScrollThumb::of(c.bar, c.viewport, c.extent, range, kMin);
        EXPECT_FLOAT_EQ(end.start, c.travel);
        EXPECT_FLOAT_EQ(end.start + end.length, c.bar) << "the thumb ends with the bar";
        EXPECT_FLOAT_EQ(ScrollThumb::of(c.bar, c.viewport, c.extent, range * 2, kMin).start, c.travel)
            << "past the end (the scroller clamps later) the thumb stays in the bar";
        EXPECT_FLOAT_EQ(top.scrollPerPixel(c.viewport, c.extent) * c.travel, range);
    }
}

TEST(ScrollThumb, ContentThatFitsGivesTheWholeBarAndNoTravel) {
    struct Case {
        float viewport;
        float extent;
    };
    for (const Case c : {Case{100, 100}, Case{100, 40}, Case{0, 400}}) {
        SCOPED_TRACE(c.extent);
        const ScrollThumb thumb = ScrollThumb::of(100, c.viewport, c.extent, 0, kMin);
        EXPECT_FLOAT_EQ(thumb.start, 0);
        EXPECT_FLOAT_EQ(thumb.length, 100);
        EXPECT_FLOAT_EQ(thumb.travel, 0);
        EXPECT_FLOAT_EQ(thumb.scrollPerPixel(c.viewport, c.extent), 0);
    }
}

}  // namespace
}  // namespace qm

/*
 * Checks how the scroller turns wheel steps, offsets, reveal requests and size changes into the
 * position of its content. Offsets are zero at the start and negative towards the end, down to
 * viewport length minus content length. Most tests build a form with a 100 x 100 view, cause a
 * scroll, settle the update passes and read the laid-out position. Animated scrolls also need
 * frames that advance the driven clock; tests about final positions set the animation time to zero
 * instead.
 */
#include "ui/widgets/scroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/ui/widgets/scroll_fixture.h"
#include "ui/core/deliver_event.h"
#include "ui/widgets/request_edge_scroll_event.h"
#include "ui/widgets/request_ensure_visible_event.h"
#include "ui/widgets/request_scroll_event.h"

namespace qm {
namespace {

using testing::make;
using testing::ScrollForm;

// The pointer over the scroller, then the wheel (a notch is 1; negative moves towards the end).
void wheel(ScrollForm& f, float notches) {
    // The wheel event carries no position of its own, so the pointer has to be over the scroller
    // first.
    f.ui->dispatchMouseMoveTo(50, 50);
    f.ui->dispatchWheel(false, {0, notches});
}

TEST(Scroller, ContentShorterThanTheViewportAlwaysEndsAtZero) {
    const std::vector<std::pair<std::string, std::function<void(ScrollForm&)>>> scrolls = {
        {"wheel", [](ScrollForm& f) { wheel(f, -3); }},
        {"offset", [](ScrollForm& f) { f.scroller->setScrollOffset(false, -40); }},
        {"reveal below",
         [](ScrollForm& f) { f.scroller->scrollTo(false, gfx::Rect::makeLTRB(0, 30, 10, 160)); }},
        {"wheel up", [](ScrollForm& f) { wheel(f, 3); }},
    };
    // Runs each scroll both at once and animated. The two frames below add up to 120 ms, well past
    // the 37.5 ms of the animation, so a pending tick at the end would mean that it never stops.
    for (const float animation : {0.0f, 0.0375f}) {
        for (const auto& [name, scroll] : scrolls) {
            ScrollForm f(60);
            f.scroller->animationTime = animation;
            scroll(f);
            f.settle();
            f.frameAfter(20);
            f.frameAfter(100);
            EXPECT_EQ(f.offset(), 0) << name << " " << animation;
            EXPECT_FALSE(f.scroller->tickPending()) << name << " " << animation;
        }
    }
}

TEST(Scroller, WheelPastTheEndClampsToTheMinimumOffset) {
    ScrollForm f(500);
    f.scroller->animationTime = 0;
    // Twenty notches of 50 pixels ask for -1000, but 500 of content in a view of 100 allows only
    // 100 - 500 = -400.
    wheel(f, -20);
    f.settle();
    EXPECT_EQ(f.scroller->minOffset(), -400);
    EXPECT_EQ(f.offset(), -400);
    EXPECT_EQ(f.scroller->targetOffset(), -400);
    // Back up past the start.
    wheel(f, 30);
    f.settle();
    EXPECT_EQ(f.offset(), 0);
}

TEST(Scroller, WheelIsHandledOnlyWhenEnabled) {
    ScrollForm f(500);
    f.scroller->animationTime = 0;
    f.scroller->wheelEnabled = false;
    f.ui->dispatchMouseMoveTo(50, 50);
    // The return value tells whether something handled the wheel. A disabled scroller must leave
    // it unhandled as well as stay still.
    EXPECT_FALSE(f.ui->dispatchWheel(false, {0, -1}));
    f.settle();
    EXPECT_EQ(f.offset(), 0);
    f.scroller->wheelEnabled = true;
    EXPECT_TRUE(f.ui->dispatchWheel(false, {0, -1}));
    f.settle();
    EXPECT_EQ(f.offset(), -50);
}

TEST(Scroller, AnimatesLinearlyOverTheAnimationTime) {
    ScrollForm f(500);
    f.scroller->animationTime = 0.1f;
    std::vector<float> announced;
    f.scroller->scrolled.connect(f.token, [&](float offset) { announced.push_back(offset); });
    wheel(f, -2);
    f.settle();
    // Settling runs update passes without moving the clock, so the animation has not advanced yet.
    EXPECT_EQ(f.offset(), 0);
    ASSERT_TRUE(f.scroller->tickPending());
    // Two notches are 100 pixels over 100 ms, so each frame of 25 ms moves a quarter of the way.
    // Each of these positions is announced once.
    const float expected[] = {-25, -50, -75, -100};
    for (const float step : expected) {
        f.frameAfter(25);
        EXPECT_EQ(f.offset(), step);
    }
    EXPECT_FALSE(f.scroller->tickPending());
    EXPECT_EQ(f.scroller->targetOffset(), -100);
    EXPECT_EQ(announced, (std::vector<float>{-25, -50, -75, -100}));
}

TEST(Scroller, AnimatedScrollThatOvershootsStopsAtTheEnd) {
    ScrollForm f(500);
    // The animation runs towards the unclamped -1000, and only the position reached is clamped.
    // Were the target clamped first, the frame at 10 ms would show about -107 and not -267.
    // Hitting the end also finishes the animation early and sets the target to the real end.
    wheel(f, -20);  // 1000 pixels wanted, 400 possible
    f.settle();
    f.frameAfter(10);  // t = 0.27: 267 pixels
    EXPECT_NEAR(f.offset(), -267, 1);
    EXPECT_TRUE(f.scroller->tickPending());
    f.frameAfter(10);  // t = 0.53: 533 pixels, past the end
    EXPECT_EQ(f.offset(), -400);
    EXPECT_FALSE(f.scroller->tickPending());
    EXPECT_EQ(f.scroller->targetOffset(), -400);
}

TEST(Scroller, RevealBringsARectangleIntoViewWithItsStartWinning) {
    struct Case {
        const char* name;
        gfx::Rect rect;
        float offset;
    };
    // The view shows 200..300 of 500 before each reveal.
    const Case cases[] = {
        {"above: its start to the top", gfx::Rect::makeLTRB(0, 50, 10, 80), -50},
        {"below: its end to the bottom", gfx::Rect::makeLTRB(0, 350, 10, 380), -280},
        {"longer than the view: its start", gfx::Rect::makeLTRB(0, 150, 10, 400), -150},
        {"inside: no move", gfx::Rect::makeLTRB(0, 220, 10, 260), -200},
    };
    for (const Case& c : cases) {
        ScrollForm f(500);
        f.scroller->animationTime = 0;
        f.scroller->setScrollOffset(false, -200);
        f.settle();
        ASSERT_EQ(f.offset(), -200);
        f.scroller->scrollTo(false, c.rect);
        f.settle();
        EXPECT_EQ(f.offset(), c.offset) << c.name;
    }
}

TEST(Scroller, ScrollPositionRevealsAPointWithAnimation) {
    ScrollForm f(500);
    // The point at 250 lies below the view of 0..100, so it is brought to the bottom edge: 250 -
    // 100 = 150.
    f.scroller->setScrollPosition(false, 250);
    f.settle();
    EXPECT_EQ(f.offset(), 0);
    EXPECT_TRUE(f.scroller->tickPending());
    f.frameAfter(100);
    EXPECT_EQ(f.offset(), -150);
}

TEST(Scroller, SnapsToWholeDevicePixelsAndAnnouncesOnlyRealMoves) {
    struct Case {
        float scale;
        float snapped;
    };
    // At scale 1, -10.3 rounds to -10. At scale 2 it is -20.6 device pixels, which round to -21,
    // or -10.5 in UI units.
    for (const Case c : {Case{1, -10}, Case{2, -10.5f}}) {
        ScrollForm f(500);
        f.ui->setScale(c.scale);
        f.scroller->animationTime = 0;
        f.settle();
        std::vector<float> announced;
        f.scroller->scrolled.connect(f.token, [&](float offset) { announced.push_back(offset); });
        f.scroller->setScrollOffset(false, -10.3f);
        f.settle();
        EXPECT_EQ(f.scroller->content()->margin().top, c.snapped) << c.scale;
        // The announcement carries the offset as it was asked for, while the margin holds the
        // snapped one.
        EXPECT_EQ(announced, (std::vector<float>{-10.3f})) << c.scale;
        // The same device pixel: no announcement.
        f.scroller->setScrollOffset(false, c.snapped + 0.2f);
        f.settle();
        EXPECT_EQ(announced.size(), 1u) << c.scale;
        f.scroller->setScrollOffset(false, -12);
        f.settle();
        EXPECT_EQ(announced.size(), 2u) << c.scale;
    }
}

TEST(Scroller, EnsureVisibleRevealsAComponentWithItsMargin) {
    ScrollForm f(500);
    f.scroller->animationTime = 0;
    const auto item = make();
    item->setFixedSize(20, 20);
    item->anchorTopLeft(0, 300);
    f.column->addChild(item);
    f.settle();
    // The item covers 300..320, and the margin widens that to 290..330. Coming from the start, its
    // end decides: 330 - 100 = 230.
    f.scroller->ensureVisible(item, false, 10);
    f.settle();
    EXPECT_EQ(f.offset(), -230);  // 290..330 ends at the bottom
    // Now the view shows 400..500 and the item lies above it, so the start of the widened range,
    // 290, goes to the top.
    f.scroller->setScrollOffset(false, -400);
    f.settle();
    // Reached by a request from inside, it moves the other way.
    RequestEnsureVisibleEvent request;
    request.component = item;
    request.margin = 10;
    deliverEvent<RequestEnsureVisibleEvent>(item, request);
    EXPECT_TRUE(request.handled);
    f.settle();
    EXPECT_EQ(f.offset(), -290);
}

TEST(Scroller, EnsureVisibleWithALimitInsideTravelsOnUnhandled) {
    // An outer scroller whose content holds an inner scroller, which holds the item.
    ScrollForm f(500);
    f.scroller->animationTime = 0;
    const auto inner = make<Scroller>(Orientation::Vertical);
    inner->animationTime = 0;
    inner->setFixedSize(100, 100);
    inner->anchorTopLeft(0, 300);
    inner->content()->setHorizontalAlignment(UIComponent::kAlignFill);
    const auto innerColumn = make();
    innerColumn->setFixedSize(100, 400);
    inner->content()->addChild(innerColumn);
    const auto item = make();
    item->setFixedSize(10, 10);
    item->anchorTopLeft(0, 250);
    innerColumn->addChild(item);
    f.column->addChild(inner);
    f.settle();

    struct Case {
        const char* name;
        UIComponent::Ptr limit;
        bool handled;
        float outer;
        float inner;
    };
    // The inner scroller gets the request first. A limit inside its content makes it pass the
    // request on without scrolling, and the outer one does the same. Otherwise it reveals the
    // item's end at 260 - 100 = 160 and handles the request, so the outer scroller stays at 0 even
    // though the inner one lies outside its view.
    const Case cases[] = {
        {"limit inside both", innerColumn, false, 0, 0},
        {"limit is the inner scroller", inner, true, 0, -160},
        {"no limit", nullptr, true, 0, -160},
    };
    for (const Case& c : cases) {
        // The cases share one form, so both scrollers go back to the start before each.
        f.scroller->setScrollOffset(false, 0);
        inner->setScrollOffset(false, 0);
        f.settle();
        RequestEnsureVisibleEvent request;
        request.component = item;
        request.limit = c.limit;
        deliverEvent<RequestEnsureVisibleEvent>(item, request);
        EXPECT_EQ(request.handled, c.handled) << c.name;
        f.settle();
        EXPECT_EQ(f.offset(), c.outer) << c.name;
        EXPECT_EQ(inner->content()->position().y, c.inner) << c.name;
    }
}

TEST(Scroller, FitHeightToContentGrowsUpToTheMaximumHeight) {
    struct Case {
        float content;
        float height;
        float minOffset;
    };
    for (const Case c : {Case{200, 200, 0}, Case{500, 300, -200}}) {
        ScrollForm f(c.content);
        f.scroller->animationTime = 0;
        // The form fixes the height at 100, which has to be cleared before the scroller can take
        // its height from the content.
        f.scroller->clearFixedHeight();
        f.scroller->setMaxHeight(300);
        f.scroller->setProperty(f.scroller->fitHeightToContent, true);
        f.settle();
        EXPECT_EQ(f.scroller->minSize().height, c.height) << c.content;
        EXPECT_EQ(f.scroller->size().height, c.height) << c.content;
        EXPECT_EQ(f.scroller->minOffset(), c.minOffset) << c.content;
        // Ten notches ask for -500. Content that fits completely must not move, and the longer one
        // stops at 300 - 500 = -200.
        wheel(f, -10);
        f.settle();
        EXPECT_EQ(f.offset(), c.minOffset) << c.content;
    }
}

// A fitting scroller given another maximum after it has fitted: lower, it scrolls what no longer
// fits; higher again, it grows back with its content.
TEST(Scroller, AFittingScrollerFollowsANewMaximumHeight) {
    ScrollForm f(500);
    f.scroller->animationTime = 0;
    f.scroller->clearFixedHeight();
    f.scroller->setMaxHeight(600);
    f.scroller->setProperty(f.scroller->fitHeightToContent, true);
    f.settle();
    ASSERT_EQ(f.scroller->size().height, 500);
    struct Step {
        float maximum;
        float height;
        float minOffset;
    };
    // The height is the smaller of the content's 500 and the maximum, and the rest is left to
    // scroll: 300 leaves 200, 450 leaves 50, and 800 leaves nothing.
    for (const Step s : {Step{300, 300, -200}, Step{450, 450, -50}, Step{800, 500, 0}}) {
        f.scroller->setMaxHeight(s.maximum);
        f.settle();
        EXPECT_EQ(f.scroller->size().height, s.height) << s.maximum;
        EXPECT_EQ(f.scroller->minOffset(), s.minOffset) << s.maximum;
    }
}

// The content leaves room beside it for a bar only while it is longer than the view, whichever way
// its length changes; a scroller that fits its width to the content grows by that room instead.
TEST(Scroller, KeepsBarRoomBesideContentOnlyWhileItScrolls) {
    ScrollForm f(60);
    f.scroller->animationTime = 0;
    // The column gives up its fixed width so that it does not hold the content at 100 when the
    // bar's room is taken away.
    f.column->clearFixedWidth();
    f.column->setFixedHeight(60);
    f.scroller->setProperty(f.scroller->barRoom, 11.0f);
    f.settle();
    struct Step {
        float length;
        float contentWidth;
    };
    // The content is 100 - 11 = 89 wide while it scrolls. Lengths of 100 and 101 test the
    // boundary: content exactly as long as the view gets the full width. The steps go up and down
    // so that the room is both taken and given back.
    for (const Step s : {Step{60, 100}, Step{500, 89}, Step{100, 100}, Step{101, 89}, Step{40, 100}}) {
        f.column->setFixedHeight(s.length);
        f.settle();
        EXPECT_EQ(f.scroller->content()->size().width, s.contentWidth) << s.length;
        EXPECT_EQ(f.scroller->size().width, 100) << s.length;
    }

    ScrollForm fitting(500);
    fitting.scroller->animationTime = 0;
    fitting.scroller->clearFixedWidth();
    fitting.scroller->setProperty(fitting.scroller->fitWidthToContent, true);
    fitting.scroller->setProperty(fitting.scroller->barRoom, 11.0f);
    fitting.settle();
    // Here the content keeps its 100 and the scroller becomes 100 + 11 wide, until the shorter
    // column no longer needs a bar.
    EXPECT_EQ(fitting.scroller->size().width, 111);
    EXPECT_EQ(fitting.scroller->content()->size().width, 100);
    fitting.column->setFixedHeight(50);
    fitting.settle();
    EXPECT_EQ(fitting.scroller->size().width, 100);
    EXPECT_EQ(fitting.scroller->content()->size().width, 100);
}

TEST(Scroller, EdgeRequestMovesHalfAStepTowardsThatEdge) {
    struct Case {
        const char* name;
        float y;  // in UI coordinates; the edge bands are 12.5 deep
        float offset;
    };
    // Half of the default step of 50 is 25, added or taken from -200. The scroller lies at the
    // root's top-left, so its bottom band runs from 87.5 to 100 in UI coordinates. A point between
    // the bands moves nothing, yet the request still counts as handled.
    const Case cases[] = {
        {"near the bottom", 95, -225},
        {"near the top", 5, -175},
        {"in the middle", 50, -200},
    };
    for (const Case& c : cases) {
        ScrollForm f(500);
        f.scroller->animationTime = 0;
        f.scroller->setScrollOffset(false, -200);
        f.settle();
        RequestEdgeScrollEvent request;
        request.point = {50, c.y};
        deliverEvent<RequestEdgeScrollEvent>(f.column, request);
        EXPECT_TRUE(request.handled) << c.name;
        f.settle();
        EXPECT_EQ(f.offset(), c.offset) << c.name;
    }
}

TEST(Scroller, ScrollRequestMovesByStepsAndIsHandled) {
    ScrollForm f(500);
    f.scroller->animationTime = 0;
    f.scroller->scrollStep = 30;
    RequestScrollEvent request;
    // The amount counts steps, with the same sign as the wheel: -2 steps of 30 pixels give -60.
    request.amount = -2;
    deliverEvent<RequestScrollEvent>(f.column, request);
    EXPECT_TRUE(request.handled);
    f.settle();
    EXPECT_EQ(f.offset(), -60);
}

TEST(Scroller, WithoutAnimationTimeScrollsAtOnceAndAResizeKeepsThePosition) {
    // A negative animation time has to behave like zero.
    for (const float animation : {0.0f, -1.0f}) {
        ScrollForm f(500);
        f.scroller->animationTime = animation;
        wheel(f, -1);
        f.settle();
        EXPECT_EQ(f.offset(), -50) << animation;
        // The resize runs a tick in the same millisecond as the last application.
        f.scroller->setFixedSize(100, 120);
        f.settle();
        // No time passes in this frame. Progress worked out as elapsed time over animation time
        // would be 0 / 0 here, and the resulting NaN would spoil the offset for good, hence the
        // check below.
        f.frameAfter(0);
        EXPECT_EQ(f.offset(), -50) << animation;
        EXPECT_FALSE(std::isnan(f.scroller->targetOffset())) << animation;
        EXPECT_FALSE(f.scroller->tickPending()) << animation;
    }
}

TEST(Scroller, ContentThatShrinksOrAViewportThatGrowsPullsTheOffsetBackToTheEnd) {
    struct Case {
        const char* name;
        void (*change)(ScrollForm&);
        float end;
    };
    // Both start at the old end, -400, which the change puts out of range. The new ends are 100 -
    // 250 = -150 and 300 - 500 = -200.
    const Case cases[] = {
        {"content shrinks", [](ScrollForm& f) { f.column->setFixedSize(100, 250); }, -150},
        {"viewport grows", [](ScrollForm& f) { f.scroller->setFixedSize(100, 300); }, -200},
    };
    for (const Case& c : cases) {
        ScrollForm f(500);
        f.scroller->animationTime = 0;
        f.scroller->setScrollOffset(false, -400);
        f.settle();
        c.change(f);
        f.settle();
        f.frameAfter(20);
        EXPECT_EQ(f.scroller->minOffset(), c.end) << c.name;
        EXPECT_EQ(f.offset(), c.end) << c.name;
    }
}

TEST(Scroller, HorizontalScrollsAlongX) {
    testing::DrivenClock clock;
    const auto ui = testing::makeUI();
    ui->root()->setFixedSize(300, 300);
    const auto scroller = make<Scroller>(Orientation::Horizontal);
    scroller->animationTime = 0;
    scroller->setFixedSize(100, 40);
    const auto row = make();
    row->setFixedSize(300, 40);
    scroller->content()->addChild(row);
    ui->root()->addChild(scroller);
    // Lays out the scroller and the row first, so that the reveal works with real lengths.
    ui->processPendingUpdates();
    scroller->scrollTo(false, gfx::Rect::makeLTRB(250, 0, 280, 10));
    for (int i = 0; i < 3; ++i) {
        ui->processPendingUpdates();
    }
    // The rectangle ends at 280, so the content moves by 280 - 100 = 180 along x, and y must stay
    // untouched.
    EXPECT_EQ(scroller->content()->position().x, -180);
    EXPECT_EQ(scroller->content()->position().y, 0);
}

}  // namespace
}  // namespace qm

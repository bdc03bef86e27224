/*
 * Checks how components get their size and position, and which signals and change records their
 * setters cause. Results that come down to one number sit in a table of small functions, each
 * building its own components. Some of them place a child in a detached parent directly, while
 * others attach a tree to a UI and run processPendingUpdates, which works recorded changes into a
 * layout. Tests that count change records run one such pass before they start watching, so that
 * the set-up is not counted.
 */
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/ui/core/component_fixture.h"
#include "ui/core/pixel_rounding.h"

namespace qm {
namespace {

using testing::Counter;
using testing::make;
using testing::makeUI;
using Ptr = UIComponent::Ptr;

// A detached child placed by a parent in the area from (0, 0) to (right, 10).
float placedX(const Ptr& child, float right, bool keepInside = false) {
    // The parent goes away on return, but the caller still holds the child, so its size can be
    // read after the call as well.
    const auto parent = make();
    parent->setKeepChildrenInside(keepInside);
    parent->addChild(child);
    parent->placeChild(*child, {0, 0}, {right, 10});
    return child->position().x;
}

// The alignment codes used here are 0 for start, 1 for centre, 2 for end and 3 for filling the
// axis. A width of -1 leaves the width free, as a filling child needs.
Ptr fixedChild(float width, std::int32_t alignment) {
    const auto child = make();
    child->setFixedSize(width, 10);
    child->setHorizontalAlignment(alignment);
    return child;
}

// A parent attached to a UI holding one child that needs 300 points across, after a pass.
float widthAroundWideChild(bool clip, float minWidth) {
    const auto ui = makeUI();
    const auto parent = make();
    const auto child = make();
    child->setFixedSize(300, 20);
    parent->setMaxWidth(200);
    parent->setMinWidth(minWidth);
    // Clipping decides whether the 300 points of content may exceed the maximum of 200. Without it
    // the result is 300; with it 200, unless a larger minimum such as 250 lifts it again.
    parent->setClipContent(clip);
    parent->addChild(child);
    ui->root()->addChild(parent);
    ui->processPendingUpdates();
    return parent->size().width;
}

// The function runs only when the loop reaches its row, so rows share no components and their
// order does not matter.
struct LayoutCase {
    std::string name;
    std::function<float()> measure;
    float expected;
};

TEST(UIComponentLayout, Table) {
    const LayoutCase cases[] = {
        {"a fixed width of 0 fixes the width at 0",
         [] {
             // Zero is a real fixed width and overrides the requested 50; only a negative value
             // means that none is set.
             const auto c = make();
             c->setFixedWidth(0);
             c->setSize(50, 50);
             return c->size().width;
         },
         0},
        {"a fixed width of -1 fixes nothing",
         [] {
             const auto c = make();
             c->setFixedWidth(-1);
             c->setSize(50, 50);
             return c->size().width;
         },
         50},
        {"content wins over the maximum without clipping", [] { return widthAroundWideChild(false, 0); },
         300},
        {"the maximum wins over the content with clipping", [] { return widthAroundWideChild(true, 0); },
         200},
        {"with clipping a minimum above the maximum wins", [] { return widthAroundWideChild(true, 250); },
         250},
        {"centred 50 in 101 snaps 25.5 away from zero", [] { return placedX(fixedChild(50, 1), 101); }, 26},
        {"centred 50 in 101 without snapping",
         [] {
             // Centring gives (101 - 50) / 2 = 25.5, which stays as it is with snapping turned
             // off.
             const auto child = fixedChild(50, 1);
             child->pixelSnap = 0;
             return placedX(child, 101);
         },
         25.5f},
        {"a centred position of -25.5 snaps to -26",
         [] {
             // The centre offset is subtracted: 25.5 - 51 = -25.5. Rounding away from zero gives
             // -26, where adding one half and rounding down would give -25.
             const auto child = fixedChild(50, 1);
             child->setCenterOffset(51, 0);
             return placedX(child, 101);
         },
         -26},
        {"the largest float below one half does not round up",
         // (0.99999994 - 0) / 2 is 0.49999997, which adding 0.5 in float would carry to 1.
         [] { return placedX(fixedChild(0, 1), 0.99999994f); }, 0},
        {"a filling child with margins of 10 in 0..200 starts at 10",
         [] {
             // Margins are given in the order top, right, bottom, left, so this sets 10 on both
             // horizontal ends and leaves 200 - 10 - 10 = 180 for the child.
             const auto child = fixedChild(-1, 3);
             child->setMargin(0, 10, 0, 10);
             return placedX(child, 200);
         },
         10},
        {"... and is given 180",
         [] {
             const auto child = fixedChild(-1, 3);
             child->setMargin(0, 10, 0, 10);
             // Called only for its effect on the child's size; the returned position is not
             // needed.
             placedX(child, 200);
             return child->size().width;
         },
         180},
        {"a filling child still keeps its own maximum",
         [] {
             const auto child = fixedChild(-1, 3);
             child->setMaxWidth(120);
             placedX(child, 200);
             return child->size().width;
         },
         120},
        {"snapping both axes puts a start margin of 0.4 at 0",
         [] {
             const auto child = fixedChild(10, 0);
             // The value 2 snaps start-aligned axes as well, so 0.4 is rounded to 0. The default
             // in the next row snaps only where centring can produce fractions.
             child->pixelSnap = 2;
             child->setMargin(0, 0, 0, 0.4f);
             return placedX(child, 200);
         },
         0},
        {"snapping centred axes only keeps a start margin of 0.4",
         [] {
             const auto child = fixedChild(10, 0);
             child->setMargin(0, 0, 0, 0.4f);
             return placedX(child, 200);
         },
         0.4f},
        {"an end-aligned child sits against the far edge",
         [] {
             const auto child = fixedChild(30, 2);
             // The far edge less margin and width: 200 - 5 - 30 = 165.
             child->setMargin(0, 5, 0, 0);
             return placedX(child, 200);
         },
         165},
        {"a change of 0.01 is ignored",
         [] {
             const auto c = make();
             // A new size is compared with the stored one and dropped if it differs by no more
             // than 0.01, which keeps rounding noise from causing layouts.
             c->setSize(2, 2);
             c->setSize(2.01f, 2.01f);
             return c->size().width;
         },
         2},
        {"a change of 0.011 is applied",
         [] {
             const auto c = make();
             c->setSize(2, 2);
             c->setSize(2.011f, 2.011f);
             return c->size().width;
         },
         2.011f},
        {"kept inside, the far edge is pulled back",
         [] {
             const auto child = fixedChild(50, 0);
             // The margin puts the child at 180..230, so it is moved back by 30 to end at 200. The
             // 300-wide child of the next row cannot fit either way, and its start is held at 0.
             child->setMargin(0, 0, 0, 180);
             return placedX(child, 200, true);
         },
         150},
        {"kept inside, the near edge wins for a child wider than the area",
         [] { return placedX(fixedChild(300, 1), 200, true); }, 0},
        {"an explicit alignment beats a later anchor",
         [] {
             // The right anchor alone would give 2 and both anchors together 3, but the alignment
             // set by hand stays 1 even though another anchor follows.
             const auto c = make();
             c->anchorRight(4);
             c->setHorizontalAlignment(1);
             c->anchorLeft(4);
             return float(c->horizontalAlignment());
         },
         1},
        {"anchors on both edges fill the axis",
         [] {
             const auto c = make();
             c->anchorLeft(4);
             c->anchorRight(4);
             return float(c->horizontalAlignment());
         },
         3},
        {"an anchor on the far edge alone aligns to the end",
         [] {
             const auto c = make();
             c->anchorBottom(4);
             // Packs two results into one number: end alignment 2 times 10, plus the bottom margin
             // of 4 that the anchor sets, makes 24.
             return float(c->verticalAlignment()) * 10 + c->margin().bottom;
         },
         24},
    };
    for (const LayoutCase& c : cases) {
        EXPECT_EQ(c.measure(), c.expected) << c.name;
    }
}

TEST(UIComponentLayout, RoundingHalvesAwayFromZero) {
    // 2.5 must become 3, not 2 as rounding to even would have it. The values just below a half
    // guard against adding 0.5 in float, where the sum for the one below 0.5 would round up to 1.
    const struct {
        float in;
        float out;
    } cases[] = {{25.5f, 26},
                 {-25.5f, -26},
                 {2.5f, 3},
                 {2.4f, 2},
                 {std::nextafter(0.5f, 0.0f), 0},
                 {std::nextafter(-0.5f, 0.0f), 0},
                 {std::nextafter(2.5f, 0.0f), 2},
                 {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfAwayFromZero(c.in), c.out) << c.in;
    }
}

// The flag takes part in sizing, yet setting it records no change, neither on the component nor on
// the root.
TEST(UIComponentLayout, ClipContentAloneDoesNotRelayout) {
    const auto ui = makeUI();
    const auto c = make();
    ui->root()->addChild(c);
    ui->processPendingUpdates();
    c->setClipContent(true);
    EXPECT_FALSE(c->hasPendingChanges());
    EXPECT_FALSE(ui->root()->hasPendingChanges());
    EXPECT_TRUE(c->clipContent());
}

TEST(UIComponentLayout, ChildrenArePlacedInThePaddedAreaAndMeasured) {
    const auto ui = makeUI();
    const auto panel = make();
    const auto start = make();
    const auto end = make();
    const auto collapsed = make();
    // The order is top, right, bottom, left, so the paddings add 6 + 8 = 14 across and 5 + 7 = 12
    // down.
    panel->setPadding(5, 6, 7, 8);
    start->setFixedSize(40, 10);
    start->setMargin(2, 0, 0, 3);
    end->setFixedSize(20, 30);
    end->anchorRight(4);
    collapsed->setFixedSize(500, 500);
    // The second argument collapses the child, so its 500 x 500 must not count towards the panel's
    // size.
    collapsed->setVisible(false, true);
    panel->addChild(start);
    panel->addChild(end);
    panel->addChild(collapsed);
    ui->root()->addChild(panel);
    ui->processPendingUpdates();

    // Widest need: 3 + 40 + 0 = 43 across, 0 + 30 + 0 = 30 down, plus the paddings.
    EXPECT_EQ(panel->size(), (gfx::Size{43 + 14, 30 + 12}));
    EXPECT_EQ(start->position(), (gfx::Point{8 + 3, 5 + 2}));
    // The right padding, the anchor's margin and the child's width are taken off the panel's 57,
    // which puts it at 27.
    EXPECT_EQ(end->position(), (gfx::Point{57 - 6 - 4 - 20, 5}));
    EXPECT_EQ(panel->contentSize(), (gfx::Size{57, 42}));

    // Shown again, the collapsed child takes space and widens the panel.
    collapsed->setVisible(true);
    ui->processPendingUpdates();
    EXPECT_EQ(panel->size(), (gfx::Size{514, 512}));
}

TEST(UIComponentLayout, SetSizeEmitsAndInvalidatesOnlyOnRealChanges) {
    struct Row {
        const char* name;
        int horizontalAlignment;
        float fixedWidth;
        bool relaidOut;
    };
    // A filling child with a fixed width keeps its size when placed, so only the parent's resize
    // can ask for its layout.
    const Row rows[] = {
        {"filling", 3, -1, true},
        {"filling with a fixed width", 3, 30, true},
        {"start-aligned", 0, -1, false},
    };
    const auto ui = makeUI();
    const auto parent = make();
    std::vector<UIComponent::Ptr> children;
    for (const Row& row : rows) {
        children.push_back(make());
        children.back()->setHorizontalAlignment(row.horizontalAlignment);
        if (row.fixedWidth >= 0) {
            children.back()->setFixedWidth(row.fixedWidth);
        }
        parent->addChild(children.back());
    }
    ui->root()->addChild(parent);
    ui->processPendingUpdates();
    ui->markHoverDirty();
    Counter resized;
    resized.watch(parent->resized);
    // The vector has its final length before any counter starts watching, so none of them is moved
    // later. Its indices match those of the rows.
    std::vector<Counter> layouts(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        layouts[i].watch(children[i]->onChange(changeKeys::layout));
    }

    // The new minimum resizes the parent at once, so resized has fired before the pass runs; the
    // pass then must not fire it again.
    parent->setMinSize(80, 20);
    EXPECT_EQ(resized.count, 1);
    ui->processPendingUpdates();
    for (std::size_t i = 0; i < children.size(); ++i) {
        // Once or twice, by the order in which the pass meets parent and child.
        EXPECT_EQ(layouts[i].count >= 1, rows[i].relaidOut) << rows[i].name;
    }
    EXPECT_EQ(children[0]->size().width, 80);

    // A change of 0.005 is within the tolerance, so the signal stays silent.
    parent->setSize(80.005f, 20);
    EXPECT_EQ(resized.count, 1);
}

// The child's own position does not change, but its place on the screen does, so it has to report
// the move too. One counter watches both, hence 2 for a single move.
TEST(UIComponentLayout, MovingEmitsMovedOnTheWholeSubtree) {
    const auto parent = make();
    const auto child = make();
    parent->addChild(child);
    Counter moved;
    moved.watch(parent->moved);
    moved.watch(child->moved);
    parent->setPosition(3, 4);
    EXPECT_EQ(moved.count, 2);
    parent->setPosition(3.005f, 4);
    EXPECT_EQ(moved.count, 2);
}

TEST(UIComponentLayout, SettersRecordTheirKeys) {
    const auto ui = makeUI();
    const auto parent = make();
    const auto c = make();
    parent->addChild(c);
    ui->root()->addChild(parent);
    ui->processPendingUpdates();
    Counter maxSize;
    // The address of the value serves as the key of the change, so the accessor must return a
    // reference to the stored member and not a copy.
    maxSize.watch(c->onChange(&c->maxSize()));
    Counter alignment;
    alignment.watch(c->onChange(&c->verticalAlignment()));
    Counter parentLayout;
    parentLayout.watch(parent->onChange(changeKeys::layout));

    c->setMaxHeight(50);
    c->setVerticalAlignment(1);
    ui->processPendingUpdates();
    EXPECT_EQ(maxSize.count, 1);
    EXPECT_EQ(alignment.count, 1);
    // Both setters ask the parent for a layout, and the pass merges the two requests into one.
    EXPECT_EQ(parentLayout.count, 1);

    c->setMaxHeight(50.005f);
    ui->processPendingUpdates();
    EXPECT_EQ(maxSize.count, 1);
    EXPECT_EQ(parentLayout.count, 1);
    // The ignored value is not stored either, so small steps are measured against 50. Setting the
    // height has left the width without a limit.
    EXPECT_EQ(c->maxSize().height, 50);
    EXPECT_EQ(c->maxSize().width, FLT_MAX);
}

}  // namespace
}  // namespace qm

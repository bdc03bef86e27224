// Layout of the list and grid containers, as one table of small trees.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/ui/core/component_fixture.h"
#include "ui/widgets/grid_container.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/v_list_container.h"

namespace qm {
namespace {

using testing::make;
using Ptr = UIComponent::Ptr;
using Values = std::vector<float>;

// A childless component pinned to w x h, so a container's arithmetic can be checked against a
// known size; a plain make() is used where a row needs size 0.
Ptr box(float w, float h) {
    const auto c = make();
    c->setFixedSize(w, h);
    return c;
}

// Attaches the container with the children to a fresh UI and runs the update pass.
template <class C>
void lay(const boost::shared_ptr<C>& container, const std::vector<Ptr>& children) {
    // Static, so the UI lives on after the call: values are measured afterwards, and the setter
    // test still reaches it through list->ui(). The next call replaces it.
    static boost::shared_ptr<UI> ui;
    ui = testing::makeUI();
    for (const Ptr& c : children) {
        // Children go in before the container joins the tree, so the single update pass below sees
        // it complete.
        container->addChild(c);
    }
    ui->root()->addChild(container);
    ui->processPendingUpdates();
}

// Reads positions as the last update pass left them, so call it after lay. The result keeps the
// order of cs, one entry per child.
Values xs(const std::vector<Ptr>& cs) {
    Values v;
    for (const Ptr& c : cs) {
        v.push_back(c->position().x);
    }
    return v;
}

Values ys(const std::vector<Ptr>& cs) {
    Values v;
    for (const Ptr& c : cs) {
        v.push_back(c->position().y);
    }
    return v;
}

// Each box is a separate component. With the default 10 x 10, grid offsets without spacing or
// padding come out as multiples of 10.
std::vector<Ptr> boxes(int n, float w = 10, float h = 10) {
    std::vector<Ptr> v;
    for (int i = 0; i < n; ++i) {
        v.push_back(box(w, h));
    }
    return v;
}

struct Case {
    std::string name;
    // Builds, lays out and measures its own tree when called, so a row takes nothing from the rows
    // before it.
    std::function<Values()> measure;
    // Compared as a whole vector with exact floats, so it must list the values in the order
    // measure returns them.
    Values expected;
};

TEST(ContainerLayout, Table) {
    const Case cases[] = {
        {"three fill children share a height of 100 as 33, 33, 34",
         [] {
             const auto list = make<VListContainer>();
             // A third of 100 is 33.3: the first two get 33 and the last takes the remaining 34,
             // so no pixel is lost. Hence the offsets 33 and 66.
             list->setFixedHeight(100);
             std::vector<Ptr> cs;
             for (int i = 0; i < 3; ++i) {
                 cs.push_back(make());
                 cs.back()->setVerticalAlignment(UIComponent::kAlignFill);
             }
             lay(list, cs);
             return Values{cs[0]->size().height, cs[1]->size().height, cs[2]->size().height,
                           cs[1]->position().y, cs[2]->position().y};
         },
         {33, 33, 34, 33, 66}},
        {"positions advance by the rounded-up extent, content by the unrounded size",
         [] {
             const auto list = make<HListContainer>();
             // 10.5 rounds up to a step of 11, giving 0, 11 and 22. The three plain widths add up
             // to 31.5, which is reported as 32, not as the 33 of three steps.
             const auto cs = boxes(3, 10.5f, 4);
             lay(list, cs);
             Values v = xs(cs);
             v.push_back(list->contentSize().width);
             v.push_back(list->size().width);
             return v;
         },
         {0, 11, 22, 32, 32}},
        {"a collapsed child takes no space nor spacing, a hidden one keeps its place",
         [] {
             const auto list = make<HListContainer>();
             // The hidden box sits at 10 + 5 = 15 and the last at 30. Three boxes and two gaps
             // make 3 * 10 + 2 * 5 = 40; the collapsed one adds nothing.
             list->setSpacing(5);
             const auto cs = boxes(4);
             cs[1]->setVisibility(UIComponent::kCollapsed);
             cs[2]->setVisibility(UIComponent::kHidden);
             lay(list, cs);
             return Values{cs[0]->position().x, cs[2]->position().x, cs[3]->position().x,
                           list->contentSize().width};
         },
         {0, 15, 30, 40}},
        {"no spacing before a later child of size 0 that does not fill",
         [] {
             const auto list = make<HListContainer>();
             list->setSpacing(5);
             // The middle child has size 0 and brings no gap, so the third starts at 10 + 5 = 15
             // rather than 20, and the content ends at 25.
             const std::vector<Ptr> cs{box(10, 10), make(), box(10, 10)};
             lay(list, cs);
             return Values{cs[2]->position().x, list->contentSize().width};
         },
         {15, 25}},
        {"spacing before a later child of size 0 that fills",
         [] {
             const auto list = make<HListContainer>();
             list->setSpacing(5);
             const std::vector<Ptr> cs{box(10, 10), make(), box(10, 10)};
             // Filling is what earns the empty child its gap: 10 + 5 + 0 + 5 = 20, even though it
             // still ends up with width 0.
             cs[1]->setHorizontalAlignment(UIComponent::kAlignFill);
             lay(list, cs);
             return Values{cs[2]->position().x, list->contentSize().width};
         },
         {20, 30}},
        {"fill children of a list neither filling nor fixed keep their natural size",
         [] {
             // Without a fixed or filling height there is no spare space to share out, so the
             // filler stays at 0 and the second box follows directly at 10.
             const auto list = make<VListContainer>();
             const auto cs = boxes(2);
             const auto filler = make();
             filler->setVerticalAlignment(UIComponent::kAlignFill);
             lay(list, {cs[0], filler, cs[1]});
             return Values{filler->size().height, cs[1]->position().y};
         },
         {0, 10}},
        {"an empty list's content size is its rounded-up paddings",
         [] {
             const auto list = make<VListContainer>();
             // The order is top, right, bottom, left. Each sum is rounded, not each side: 2.3 +
             // 4.5 = 6.8 gives 7 and 1.2 + 3.4 = 4.6 gives 5.
             list->setPadding(1.2f, 2.3f, 3.4f, 4.5f);
             lay(list, {});
             return Values{list->contentSize().width, list->contentSize().height};
         },
         {7, 5}},
        {"an empty grid's minimum size is its paddings",
         [] {
             const auto grid = make<GridContainer>(1);
             // Unlike the list's content size, the sum stays unrounded: 1.25 + 3.5 = 4.75 high and
             // 2.5 + 4.5 = 7 wide.
             grid->setPadding(1.25f, 2.5f, 3.5f, 4.5f);
             lay(grid, {});
             return Values{grid->minSize().width, grid->minSize().height};
         },
         {7, 4.75f}},
        {"row by row, 5 children in 2 columns",
         [] {
             const auto grid = make<GridContainer>(GridContainer::kRowByRow);
             // No column count is set, so this also pins the default of 2. The expected values are
             // the five x positions followed by the five y positions.
             const auto cs = boxes(5);
             lay(grid, cs);
             Values v = xs(cs);
             const Values y = ys(cs);
             v.insert(v.end(), y.begin(), y.end());
             return v;
         },
         {0, 10, 0, 10, 0, 0, 0, 10, 10, 20}},
        {"column by column, 5 children in 2 columns",
         [] {
             // Five children in two columns need three rows, so the first column takes three
             // children and the second the other two.
             const auto grid = make<GridContainer>(GridContainer::kColumnByColumn);
             const auto cs = boxes(5);
             lay(grid, cs);
             Values v = xs(cs);
             const Values y = ys(cs);
             v.insert(v.end(), y.begin(), y.end());
             return v;
         },
         {0, 0, 0, 10, 10, 0, 10, 20, 0, 10}},
        {"collapsed children still count rows, whose spacing counts",
         [] {
             const auto grid = make<GridContainer>(GridContainer::kRowByRow);
             // The second row holds nothing but collapsed children and is 0 high, yet its gap
             // remains: 10 + 5 + 0 = 15.
             grid->setSpacingY(5);
             const auto cs = boxes(4);
             cs[2]->setVisibility(UIComponent::kCollapsed);
             cs[3]->setVisibility(UIComponent::kCollapsed);
             lay(grid, cs);
             return Values{grid->minSize().width, grid->minSize().height};
         },
         {20, 15}},
        {"proportional false makes columns of 100 and 10 both 55 wide",
         [] {
             const auto grid = make<GridContainer>(GridContainer::kRowByRow);
             // The natural total of 110 is kept and split evenly, so the narrow column gains what
             // the wide one loses.
             grid->setProportional(false);
             const std::vector<Ptr> cs{box(100, 10), box(10, 10)};
             lay(grid, cs);
             return Values{cs[1]->position().x, grid->minSize().width};
         },
         {55, 110}},
        {"extra width goes by natural width, or all to the stretch column",
         [] {
             Values v;
             // With three columns the valid indices are 0 to 2, so -1 and 3 both mean no stretch
             // column. Sharing 200 by 10:20:30 gives 33.3 and 66.7, whose whole parts put the
             // third box at 99. Stretching column 1 adds all 140 spare to its 20, so the third
             // starts at 10 + 160 = 170.
             for (const int stretch : {-1, 1, 3}) {
                 const auto grid = make<GridContainer>(GridContainer::kRowByRow);
                 grid->setColumns(3);
                 grid->setFixedWidth(200);
                 grid->setStretchColumn(stretch);
                 const std::vector<Ptr> cs{box(10, 10), box(20, 10), box(30, 10)};
                 lay(grid, cs);
                 v.push_back(cs[2]->position().x);
             }
             return v;
         },
         {99, 170, 99}},
        {"uniform column widths and row heights",
         [] {
             const auto grid = make<GridContainer>(GridContainer::kRowByRow);
             // The 30 x 40 box sets the cell size for the whole grid, so two columns and two rows
             // need 60 x 80.
             grid->setUniformColumnWidths(true);
             grid->setUniformRowHeights(true);
             const std::vector<Ptr> cs{box(10, 10), box(30, 40), box(10, 10)};
             lay(grid, cs);
             return Values{cs[1]->position().x, cs[2]->position().y, grid->minSize().width,
                           grid->minSize().height};
         },
         {30, 40, 60, 80}},
        {"columns 0 is stored as 1",
         [] {
             const auto grid = make<GridContainer>(GridContainer::kRowByRow);
             grid->setColumns(0);
             const auto cs = boxes(3);
             lay(grid, cs);
             Values v = ys(cs);
             v.push_back(float(grid->columns()));
             return v;
         },
         {0, 10, 20, 1}},
        {"spacing and padding of a grid",
         [] {
             const auto grid = make<GridContainer>(GridContainer::kRowByRow);
             grid->setSpacingX(3);
             grid->setSpacingY(4);
             // Top 1, right 2, bottom 3, left 5. The second column starts at 5 + 10 + 3 = 18 and
             // the second row at 1 + 10 + 4 = 15; adding a box and the far padding gives 30 x 28.
             grid->setPadding(1, 2, 3, 5);
             const auto cs = boxes(3);
             lay(grid, cs);
             return Values{cs[1]->position().x, cs[2]->position().y, grid->minSize().width,
                           grid->minSize().height};
         },
         {18, 15, 30, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.measure(), c.expected);
    }
}

TEST(ContainerLayout, SettersRelayOutOnlyWhenTheValueChanges) {
    const auto list = make<HListContainer>();
    const auto cs = boxes(2);
    lay(list, cs);
    EXPECT_EQ(cs[1]->position().x, 10);
    list->setSpacing(4);
    EXPECT_TRUE(list->hasPendingChanges());
    list->ui()->processPendingUpdates();
    EXPECT_EQ(cs[1]->position().x, 14);
    // The pass above cleared the pending changes, so any found now could come only from setting
    // the same value again.
    list->setSpacing(4);
    EXPECT_FALSE(list->hasPendingChanges());
    list->setOrientation(ListContainer::kVertical);
    list->ui()->processPendingUpdates();
    // The spacing of 4 survives the change of orientation and now applies downwards: 10 + 4 = 14.
    EXPECT_EQ(cs[1]->position(), (gfx::Point{0, 14}));
}

}  // namespace
}  // namespace qm

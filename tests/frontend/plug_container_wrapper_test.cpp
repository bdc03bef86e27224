/*
 * Checks a titled group that arranges product tiles in a grid whose column count follows from the
 * group's width. The fixture hangs an empty group under a fixed-size root; the layout tests add
 * tiles, set widths and must call settle() before they read columns, sizes or positions.
 * Visibility is read without it.
 */
#include "frontend/plug_container_wrapper.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <vector>

#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/grid_container.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/label.h"

namespace qm {
namespace {

class PlugContainerWrapperTest : public ::testing::Test {
  protected:
    PlugContainerWrapperTest() {
        ui->root()->setFixedSize(2000, 1000);
        ui->root()->addChild(group);
    }
    // One update can call for another, as tile places follow from the columns and those from the
    // width. The fixed count ends the loop in any case.
    void settle() {
        for (int pass = 0; pass < 8; ++pass)
            ui->processPendingUpdates();
    }
    // The fixed height of 50 makes a tile's row readable from its y; the fill alignment leaves its
    // width to the grid cell.
    UIComponent::Ptr addTile() {
        auto tile = boost::make_shared<UIComponent>();
        tile->setFixedHeight(50);
        tile->setHorizontalAlignment(UIComponent::kAlignFill);
        group->grid()->addChild(tile);
        return tile;
    }

    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
    boost::shared_ptr<PlugContainerWrapper> group =
        boost::make_shared<PlugContainerWrapper>(L"Groundkit", 20);
};

TEST_F(PlugContainerWrapperTest, BuildsATitleAndAColumnByColumnGridAndStartsCollapsed) {
    EXPECT_EQ(group->title()->text(), L"Groundkit");
    EXPECT_EQ(group->title()->margin().left, 20);
    EXPECT_EQ(group->grid()->orientation(), GridContainer::kColumnByColumn);
    EXPECT_EQ(group->grid()->spacingX(), 10);
    EXPECT_EQ(group->grid()->spacingY(), 0);
    EXPECT_TRUE(group->grid()->proportional());
    EXPECT_EQ(group->grid()->margin().top, 45);
    EXPECT_TRUE(group->clipContent());
    EXPECT_EQ(group->visibility(), UIComponent::kCollapsed);
    EXPECT_EQ(group->tileWidth(), 217);
}

TEST_F(PlugContainerWrapperTest, ColumnsAreTheWholeTilesTheWidthHolds) {
    struct Case {
        float width;
        float tileWidth;
        int columns;
        float gridWidth;
    };
    // Columns are the width divided by the tile width, rounded down but at least 1. 650 / 217 is
    // just under 3, so 2 columns and a grid of 434; 651 gives 3. At 100 the single column of 217
    // is wider than the group.
    const std::vector<Case> cases = {
        {650, 217, 2, 434}, {651, 217, 3, 651}, {100, 217, 1, 217},
        {433, 217, 1, 217}, {350, 350, 1, 350}, {1000, 217, 4, 868},
    };
    addTile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        group->setTileWidth(c.tileWidth);
        group->setFixedWidth(c.width);
        settle();
        EXPECT_EQ(group->grid()->columns(), c.columns);
        EXPECT_FLOAT_EQ(group->grid()->size().width, c.gridWidth);
    }
}

// Seven tiles in three columns need three rows, filled downwards first: tiles 0 to 2, 3 to 5, then
// 6 alone. Tile 4 is thus in the second column at row 4 % 3 = 1, y 50.
TEST_F(PlugContainerWrapperTest, SevenTilesInThreeColumnsStandColumnByColumn) {
    group->setFixedWidth(651);
    std::vector<UIComponent::Ptr> tiles;
    for (int i = 0; i < 7; ++i)
        tiles.push_back(addTile());
    settle();
    ASSERT_EQ(group->grid()->columns(), 3);
    const float x0 = tiles[0]->position().x;
    const float x1 = tiles[3]->position().x;
    const float x2 = tiles[6]->position().x;
    EXPECT_LT(x0, x1);
    EXPECT_LT(x1, x2);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(tiles[i]->position().x, i < 3 ? x0 : i < 6 ? x1 : x2);
        EXPECT_FLOAT_EQ(tiles[i]->position().y, float(i % 3) * 50);
    }
    // Tiles fill their cells: three columns, 10 apart, share the grid's 651.
    EXPECT_NEAR(tiles[0]->size().width, (651 - 20) / 3.0f, 0.5f);
}

// A product that arrives after the group was laid out, into a row with room, changes none of the
// group's bounds: it is fitted to its column all the same, however wide its content would make it.
TEST_F(PlugContainerWrapperTest, ATileAddedToALaidOutGroupTakesItsColumnsWidth) {
    // Five tiles in three columns stand as 2 + 2 + 1, so a sixth fits without a further row and
    // the group keeps its height.
    group->setFixedWidth(651);
    for (int i = 0; i < 5; ++i)
        addTile();
    settle();
    ASSERT_EQ(group->grid()->columns(), 3);
    const float column = group->grid()->children().front()->size().width;
    const gfx::Rect before = group->bounds();

    // Laid out on its own first, the tile is as wide as its content.
    auto wide = boost::make_shared<HListContainer>();
    auto content = boost::make_shared<UIComponent>();
    content->setFixedSize(3234, 30);
    wide->addChild(content);
    wide->setFixedHeight(50);
    ui->root()->addChild(wide);
    settle();
    ASSERT_GT(wide->size().width, 3000);
    wide->setHorizontalAlignment(UIComponent::kAlignFill);
    // Index 2 heads the second column; the later tiles move on by one, the last into the free
    // cell.
    group->grid()->insertChild(2, wide);
    settle();

    ASSERT_EQ(group->bounds(), before) << "the tile went into a row that had room";
    ASSERT_EQ(group->grid()->children().size(), 6u);
    for (const auto& tile : group->grid()->children())
        EXPECT_FLOAT_EQ(tile->size().width, column);
    EXPECT_LE(wide->windowRect().right, group->windowRect().right);
}

TEST_F(PlugContainerWrapperTest, TheGroupShowsWhileItsGridHoldsATile) {
    const auto first = addTile();
    EXPECT_EQ(group->visibility(), UIComponent::kVisible);
    const auto second = addTile();
    // One tile leaves through the grid, the other by its own removeFromParent(); the group has to
    // notice both ways.
    group->grid()->removeChild(first);
    EXPECT_EQ(group->visibility(), UIComponent::kVisible);
    second->removeFromParent();
    EXPECT_EQ(group->visibility(), UIComponent::kCollapsed);
    EXPECT_FALSE(group->takesSpace());
    addTile();
    EXPECT_EQ(group->visibility(), UIComponent::kVisible);
}

}  // namespace
}  // namespace qm

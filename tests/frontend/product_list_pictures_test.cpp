// Pictures of the product list's pieces: a group of tiles in every state over the main screen's
// colour, and the running-programs band, written to product_tiles.png in the test's working folder.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <map>

#include "engine/usage_tester.h"
#include "frontend/plug_container_wrapper.h"
#include "frontend/plugin_item.h"
#include "frontend/usage_test_container.h"
#include "sdk/src/common/util/event_loop.h"
#include "tests/frontend/tile_fixture.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/grid_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/v_list_container.h"
#include "ui/widgets/warning_container.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

class ProductListPictures : public test::TileFixture {};

std::map<gfx::Color, int> colorCounts(const gfx::Image& image, gfx::IRect area) {
    std::map<gfx::Color, int> counts;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            ++counts[image.colorAt(x, y)];
    return counts;
}

TEST_F(ProductListPictures, TilesInEveryStateAndTheWarningBand) {
    // "old" is installed and does not fit engine 2.0.0; "synth" is free.
    setInstalled({{L"core", "2.0.0"}, {L"old", "1.0.0"}});
    UsageTester tester(
        [] {
            return std::vector<std::wstring>{L"Host", L"Host", L"<unknown>"};
        },
        1ms, std::chrono::hours(1));
    ContextScope scope;
    scope.add(&tester);
    bool scanned = false;
    const auto token = boost::make_shared<const int>(0);
    tester.changed.connect(token, [&scanned](const std::vector<std::wstring>&) { scanned = true; });
    ASSERT_TRUE(runEventLoopUntil([&scanned] { return scanned; }));

    auto page = boost::make_shared<VListContainer>();
    page->setProperty(page->backgroundColor, gfx::Color(0xFF222222));
    page->anchorAll(0);
    auto group = boost::make_shared<PlugContainerWrapper>(L"Groundkit", 20);
    group->setHorizontalAlignment(UIComponent::kAlignFill);
    group->setPadding(20, 20, 20, 20);
    page->addChild(group);
    auto band = boost::make_shared<UsageTestContainer>();
    band->setHorizontalAlignment(UIComponent::kAlignFill);
    page->addChild(band);
    ui->root()->addChild(page);

    struct State {
        const wchar_t* id;
        bool selectable;
        bool selected;
        float selectedLevel;
        float unselectedLevel;
    };
    // Column by column: idle, install mode unselected / selected, uninstall mode.
    const State states[] = {
        {L"synth", false, false, 1, 0},          {L"old", false, false, 1, 1},
        {L"strings", true, false, 1, 0.35f},     {L"synth", true, true, 1, 0.35f},
        {L"delay", true, true, 1, 0.35f},        {L"plug2", true, false, 1, 0.35f},
        {L"old", true, true, 0.35f, 1},          {L"plug10", false, false, 0.35f, -0.35f},
        {L"synth", false, false, 0.35f, -0.35f},
    };
    std::vector<boost::shared_ptr<PluginItem>> tiles;
    for (const State& s : states) {
        auto tile = boost::make_shared<PluginItem>(product(s.id));
        tile->setHorizontalAlignment(UIComponent::kAlignFill);
        tile->setSelectable(s.selectable);
        tile->setSelected(s.selected);
        tile->setSelectedColorLevel(s.selectedLevel);
        tile->setUnselectedColorLevel(s.unselectedLevel);
        group->grid()->addChild(tile);
        tiles.push_back(tile);
    }
    ui->root()->setFixedSize(760, 600);
    settle();
    ASSERT_EQ(group->grid()->columns(), 3);
    step(0);
    // Hover the third tile: selectable, so it gets the highlight.
    const gfx::Rect hovered = tiles[2]->windowRect();
    ui->dispatchMouseMoveTo(hovered.center().x, hovered.center().y);
    for (int i = 0; i < 10; ++i)
        step(50);
    ASSERT_TRUE(band->warning()->isExpanded());
    ui->root()->setFixedSize(760, 330);
    settle();

    const auto picture = renderTo("product_tiles.png");
    ASSERT_TRUE(picture);
    // Full colour names are white; the dimmed ones grey; the hover highlight lifts the background.
    const gfx::Rect fullName = tiles[1]->nameLabel()->windowRect();
    const gfx::Rect dimName = tiles[0]->nameLabel()->windowRect();
    const auto full = colorCounts(*picture, fullName.roundOut());
    const auto dim = colorCounts(*picture, dimName.roundOut());
    EXPECT_GT(full.count(0xFFFFFFFF), 0u);
    EXPECT_EQ(dim.count(0xFFFFFFFF), 0u);
    // Inside the hovered tile, right of its text, and just left of it on the page.
    const gfx::Color lifted = picture->colorAt(int(hovered.right) - 3, int(hovered.top) + 2);
    EXPECT_EQ(picture->colorAt(int(hovered.left) - 3, int(hovered.top) + 2), 0xFF222222u);
    EXPECT_GT(lifted & 0xFF, 0x22u);
    EXPECT_LT(lifted & 0xFF, 0x34u);
}

}  // namespace
}  // namespace qm

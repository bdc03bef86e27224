/*
 * Tests a product's tile: its texts, badge, marks and tip, its answer to the mouse, and its fade
 * between the disabled look and full colour. A test places a tile, changes its product, selection
 * or level, calls settle() so that the tile refreshes, then moves the clock with step() to see how
 * far a fade has come. Install events show in the tip without a settle().
 */
#include "frontend/plugin_item.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/plug_container_wrapper.h"
#include "tests/frontend/tile_fixture.h"
#include "ui/core/mouse_cursor.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/color_matrix.h"
#include "ui/widgets/fade_container.h"
#include "ui/widgets/grid_container.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/tool_tip.h"

namespace qm {
namespace {

using test::TileFixture;

// Gives the filter expected at level h: 0 is the disabled matrix d, 1 the identity, and a negative
// level lies beyond d. An element of 0.3 whose identity value is 1 becomes 0.65 at h = 0.5 and
// 0.055 at h = -0.35.
gfx::ColorMatrix blend(const gfx::ColorMatrix& d, float h) {
    const gfx::ColorMatrix identity;
    gfx::ColorMatrix m;
    for (std::size_t i = 0; i < m.values.size(); ++i)
        m.values[i] = d.values[i] + (identity.values[i] - d.values[i]) * h;
    return m;
}

void expectMatrixNear(const gfx::ColorMatrix& actual, const gfx::ColorMatrix& expected) {
    for (std::size_t i = 0; i < actual.values.size(); ++i)
        EXPECT_NEAR(actual.values[i], expected.values[i], 1e-5) << "element " << i;
}

class PluginItemTest : public TileFixture {
  protected:
    // The filter the content row is drawn through; fails when there is none.
    gfx::ColorMatrix rowFilter(const PluginItem& tile) {
        // EXPECT is needed here, as ASSERT cannot be used in a function that returns a value. The
        // fallback matrix lets the caller's comparison run on.
        EXPECT_TRUE(tile.contentRow()->hasLayerPaint());
        const auto& filter = tile.contentRow()->layerPaint().colorFilter();
        EXPECT_TRUE(filter.has_value());
        return filter.value_or(gfx::ColorMatrix());
    }
    std::wstring tip(const PluginItem& tile) { return tile.toolTip()->label()->text(); }

    boost::shared_ptr<const void> token_ = boost::make_shared<const int>(0);
};

TEST_F(PluginItemTest, FlagsBadgeAndTextsComeFromTheProduct) {
    const auto synth = placeTile(L"synth");
    const auto strings = placeTile(L"strings", 0, 100);
    const auto delay = placeTile(L"delay", 0, 200);

    EXPECT_TRUE(synth->isPremium());
    EXPECT_FALSE(synth->isBank());
    EXPECT_FALSE(strings->isPremium());
    EXPECT_TRUE(strings->isBank());
    ASSERT_TRUE(synth->freeBadge());
    EXPECT_FALSE(strings->freeBadge());
    EXPECT_EQ(synth->nameLabel()->text(), L"Alpha Synth");
    EXPECT_EQ(synth->tagLineLabel()->text(), L"Warm analogue voices");
    // The badge stands after the name and turns with its "FREE" text.
    EXPECT_EQ(synth->freeBadge()->parent(), synth->nameLabel()->parent());
    const auto& bitmap = synth->freeBadge()->children().at(0);
    EXPECT_FALSE(bitmap->transform().isIdentity());
    EXPECT_EQ(static_cast<Label&>(*bitmap->children().at(0)).text(), L"FREE");

    // An empty tag line leaves the text column as high as the name row.
    const auto& textColumn = delay->contentRow()->children().at(1);
    // These lookups rely on the child order: the text column is second in the content row, and the
    // name row is first in that column.
    const auto& nameRow = textColumn->children().at(0);
    EXPECT_EQ(delay->tagLineLabel()->text(), L"");
    EXPECT_FLOAT_EQ(textColumn->size().height, nameRow->size().height);
    EXPECT_GT(strings->size().height, 0);
    EXPECT_FLOAT_EQ(delay->size().width, 300);
}

TEST_F(PluginItemTest, AProductIdThatIsNoSinglePathComponentIsNeverLookedUp) {
    // Pasted into a path, the id "../x" could lead out of the folder searched to a file such as
    // this one. The tile must stay non-premium although the file exists.
    resources_.write("x_menu.png", "not read");
    Plugin stray(Plugin::Description{L"../x", L"Stray", L"Stray"});
    // The product lives on the stack, so the shared pointer gets a deleter that does nothing. The
    // tile is declared later and so is destroyed first.
    const auto tile = boost::make_shared<PluginItem>(boost::shared_ptr<Plugin>(&stray, [](Plugin*) {}));
    EXPECT_FALSE(tile->isPremium());
}

// A tile is never blank: an empty or white-space name gives way to the product's id.
TEST_F(PluginItemTest, AnEmptyOrBlankNameShowsTheProductsId) {
    // The no-break space U+00A0 and the ideographic space U+3000 count as blank too. A name with a
    // visible character keeps its outer spaces.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L"p07"}, {L" \t ", L"p07"}, {L"\u00a0\u3000", L"p07"}, {L" Synth ", L" Synth "}};
    for (const auto& [name, shown] : cases) {
        Plugin product(Plugin::Description{L"p07", name, L"P07"});
        const auto tile = boost::make_shared<PluginItem>(boost::shared_ptr<Plugin>(&product, [](Plugin*) {}));
        EXPECT_EQ(tile->nameLabel()->text(), shown) << testing::PrintToString(name);
    }
}

// A name of n characters: the text repeated and cut.
std::wstring nameOf(const std::wstring& text, std::size_t n) {
    // The text must not be empty when n is above 0, or the loop would not end. For "Reverb" and
    // 200, 34 copies make 204 characters, which are cut to 200.
    std::wstring name;
    while (name.size() < n)
        name += text;
    name.resize(n);
    return name;
}

TEST_F(PluginItemTest, EveryTileKeepsToItsColumnWhateverItsNameAndTheTipKeepsTheWholeName) {
    struct Case {
        const char* what;
        std::wstring name;
        std::wstring tagLine;
        bool free;
        // The name as the tile shows it (before any cut), and whether the tile cuts it.
        std::wstring shown;
        bool cut;
    };
    const std::wstring latin = nameOf(L"Very Long Analogue Modelled Delay ", 200);
    const std::wstring japanese = nameOf(L"\u30a2\u30ca\u30ed\u30b0\u9045\u5ef6", 200);
    const std::wstring unbroken = nameOf(L"Reverb", 200);
    // A line feed is shown as a space, while mark-up and zero-width characters stay unchanged. The
    // long tag line comes with an uncut name, and the tip must still begin with that name, since
    // either cut is enough.
    const Case cases[] = {
        {"short", L"Delay", L"Echoes", false, L"Delay", false},
        {"200 characters", latin, L"Echoes", false, latin, true},
        {"200 characters, free", latin, L"Echoes", true, latin, true},
        {"200 characters without a space", unbroken, L"", false, unbroken, true},
        {"Japanese", japanese, L"Echoes", false, japanese, true},
        {"a long tag line", L"Delay", nameOf(L"Tape echo with wow ", 200), false, L"Delay", false},
        {"mark-up is shown as written", L"[b|Bold Markup]", L"", false, L"[b|Bold Markup]", false},
        {"brackets", L"<i>Italic</i> Delay [b]x[/b]", L"", false, L"<i>Italic</i> Delay [b]x[/b]", true},
        {"a line feed", L"Two\nLines", L"Tag", false, L"Two Lines", false},
        {"zero-width characters", L"Zero\u200bWidth\u200dJoin", L"", false, L"Zero\u200bWidth\u200dJoin",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto group = boost::make_shared<PlugContainerWrapper>(L"Groundkit", 20);
        group->setFixedWidth(651);
        group->setProperty(group->backgroundColor, gfx::Color(0xFF222222));
        ui->root()->addChild(group);
        std::vector<boost::shared_ptr<Plugin>> products;
        std::vector<boost::shared_ptr<PluginItem>> tiles;
        // Seven tiles in three columns, the case's in the middle of the first column.
        for (int i = 0; i < 7; ++i) {
            const bool theCase = i == 1;
            products.push_back(boost::make_shared<Plugin>(Plugin::Description{
                L"p" + std::to_wstring(i), theCase ? c.name : L"Plug " + std::to_wstring(i),
                L"P" + std::to_wstring(i), theCase ? c.tagLine : L"Tag", theCase && c.free}));
            tiles.push_back(boost::make_shared<PluginItem>(products.back()));
            tiles.back()->setHorizontalAlignment(UIComponent::kAlignFill);
            tiles.back()->setUnselectedColorLevel(1);
            group->grid()->addChild(tiles.back());
        }
        settle();
        // The level set above starts a fade of 100 ms; 200 ms is past its end.
        step(200);
        ASSERT_EQ(group->grid()->columns(), 3);
        const gfx::Rect area = group->windowRect();
        for (const auto& tile : tiles) {
            const gfx::Rect at = tile->windowRect();
            EXPECT_GE(at.left, area.left);
            EXPECT_LE(at.right, area.right) << "no column reaches past the group";
            EXPECT_LE(at.width(), (651 - 2 * 10) / 3.0f);
            for (const auto& label : {tile->nameLabel(), tile->tagLineLabel()})
                EXPECT_LE(label->windowRect().right, at.right);
        }
        const PluginItem& tile = *tiles[1];
        EXPECT_EQ(tile.nameLabel()->displayText(), c.shown);
        EXPECT_EQ(tile.nameLabel()->lines().size(), 1u) << "the name keeps to one line";
        EXPECT_EQ(tile.nameLabel()->truncated(), c.cut);
        // No taller than a tile of a short name: a line feed does not push the name onto its tag line.
        EXPECT_FLOAT_EQ(tile.nameLabel()->size().height, tiles[0]->nameLabel()->size().height);
        EXPECT_FLOAT_EQ(tile.size().height, tiles[0]->size().height);
        if (c.free) {
            EXPECT_LE(tile.nameLabel()->windowRect().right, tile.freeBadge()->windowRect().left);
            EXPECT_LE(tile.freeBadge()->windowRect().right, tile.windowRect().right);
        }
        // A cut name or tag line is told whole at the start of the tip.
        const bool told = tile.nameLabel()->truncated() || tile.tagLineLabel()->truncated();
        // rfind() from position 0 can match only at the very start, so this asks whether the tip
        // begins with the name. Comparing with told checks both directions: with nothing cut, the
        // tip must not begin so.
        EXPECT_EQ(tip(tile).rfind(c.shown + L"\n", 0) == 0, told)
            << std::string(tip(tile).begin(), tip(tile).end());
        EXPECT_EQ(tip(tile).substr(tip(tile).size() - 14), L"Not installed.");
        if (std::string(c.what) == "200 characters, free")
            renderTo("long_product_names.png");
        if (std::string(c.what) == "mark-up is shown as written")
            renderTo("markup_product_names.png");
        group->removeFromParent();
    }
}

TEST_F(PluginItemTest, StatusTextAndMarksFollowTheProductAndTheSelection) {
    struct Case {
        std::map<std::wstring, std::string> installed;
        std::wstring product;
        bool selected;
        std::wstring tip;
        float updateMark;
        float selectedMark;
    };
    // The update mark follows the installed engine: with none, or with 2.0.0, which holds "delay",
    // it is 0. An installed product keeps its plain version text even when the mark is 1; only a
    // missing one gets the note in its tip.
    const std::vector<Case> cases = {
        {{{L"synth", "10.0.0"}}, L"synth", false, L"Installed version: 10.0.0", 0, 0},
        {{}, L"delay", false, L"Not installed.", 0, 0},
        {{}, L"delay", true, L"Not installed.", 0, 1},
        // Engine 3.0.0 is not a release that holds "delay" or "synth".
        {{{L"core", "3.0.0"}}, L"delay", false, L"Not installed. (Requires update.)", 1, 0},
        {{{L"core", "3.0.0"}, {L"synth", "1.0.0"}}, L"synth", false, L"Installed version: 1.0.0", 1, 0},
        {{{L"core", "3.0.0"}}, L"delay", true, L"Not installed. (Requires update.)", 1, 1},
        {{{L"core", "2.0.0"}}, L"delay", false, L"Not installed.", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tip.begin(), c.tip.end()));
        setInstalled(c.installed);
        const auto tile = placeTile(c.product);
        tile->setSelected(c.selected);
        settle();
        EXPECT_EQ(tip(*tile), c.tip);
        EXPECT_EQ(tile->updateMark()->toOpacity(), c.updateMark);
        EXPECT_EQ(tile->selectedMark()->toOpacity(), c.selectedMark);
        tile->removeFromParent();
    }
}

TEST_F(PluginItemTest, InstallAndUninstallEventsRefreshTipAndFreeBadge) {
    const auto synth = placeTile(L"synth");
    EXPECT_EQ(tip(*synth), L"Not installed.");
    EXPECT_EQ(synth->freeBadge()->toOpacity(), 1);

    // No settle() or step() follows: the tile reacts within the event, and toOpacity() tells where
    // the badge's fade is going, not how far it has come.
    setInstalled({{L"synth", "2.0.0"}});
    EXPECT_EQ(tip(*synth), L"Installed version: 2.0.0");
    EXPECT_EQ(synth->freeBadge()->toOpacity(), 0);

    setInstalled({});
    EXPECT_EQ(tip(*synth), L"Not installed.");
    EXPECT_EQ(synth->freeBadge()->toOpacity(), 1);

    // A negative level hides the badge too.
    synth->setUnselectedColorLevel(-0.35f);
    settle();
    EXPECT_EQ(synth->freeBadge()->toOpacity(), 0);
}

TEST_F(PluginItemTest, HoverHighlightAndHandCursorOnlyWhileSelectable) {
    const auto tile = placeTile(L"synth", 10, 10);
    const MouseCursor arrow = MouseCursor::getSystemCursor(SystemMouseCursor::Arrow);
    const MouseCursor hand = MouseCursor::getSystemCursor(SystemMouseCursor::PointingHand);

    ui->dispatchMouseMoveTo(50, 30);
    settle();
    EXPECT_EQ(tile->backgroundColor, 0u);
    EXPECT_EQ(tile->styles().value<styles::MouseCursor>(), arrow);

    // The pointer does not move here, so the refresh has to find it already over the tile. The
    // later moves in and out take effect without a settle().
    tile->setSelectable(true);
    settle();
    EXPECT_EQ(tile->backgroundColor, 0x10FFFFFFu);
    EXPECT_EQ(tile->styles().value<styles::MouseCursor>(), hand);

    ui->dispatchMouseMoveTo(700, 500);
    EXPECT_EQ(tile->backgroundColor, 0u);
    ui->dispatchMouseMoveTo(50, 30);
    EXPECT_EQ(tile->backgroundColor, 0x10FFFFFFu);

    // Becoming unselectable under the pointer drops both at the next refresh.
    tile->setSelectable(false);
    settle();
    EXPECT_EQ(tile->backgroundColor, 0u);
    EXPECT_EQ(tile->styles().value<styles::MouseCursor>(), arrow);
}

TEST_F(PluginItemTest, OnlyASelectableTileAsksForAToggleOncePerPressAndRelease) {
    const auto tile = placeTile(L"synth", 10, 10);
    int toggles = 0;
    // The lambda holds tile by reference; a copy of the shared pointer, stored in the tile's own
    // signal, would be a cycle that keeps the tile alive.
    tile->toggleRequested.connect(token_, [&](PluginItem& from) {
        EXPECT_EQ(&from, tile.get());
        ++toggles;
    });
    // Over the name label: children take no mouse events, so this is the tile.
    const gfx::Rect name = tile->nameLabel()->windowRect();
    ui->dispatchMouseMoveTo(name.center().x, name.center().y);
    EXPECT_EQ(ui->hovered(), tile);

    ui->dispatchMouseDown(0);
    ui->dispatchMouseUp(0);
    EXPECT_EQ(toggles, 0);

    tile->setSelectable(true);
    settle();
    ui->dispatchMouseDown(0);
    ui->dispatchMouseUp(0);
    EXPECT_EQ(toggles, 1);

    // Released after leaving the tile: no toggle.
    ui->dispatchMouseDown(0);
    ui->dispatchMouseMoveTo(700, 500);
    ui->dispatchMouseUp(0);
    EXPECT_EQ(toggles, 1);

    // A double click is two clicks, since nobody takes the double-click event.
    ui->dispatchMouseMoveTo(name.center().x, name.center().y);
    ui->dispatchMouseDown(0);
    ui->dispatchMouseUp(0);
    // The second press is first offered as a double click and arrives as a normal press only if
    // that is not taken. Two releases over the tile bring the count from 1 to 3.
    if (!ui->dispatchDoubleClick(0))
        ui->dispatchMouseDown(0);
    ui->dispatchMouseUp(0);
    EXPECT_EQ(toggles, 3);
}

TEST_F(PluginItemTest, ANewTileFadesFromTheDisabledLookToFullColourAndLeavesNoFilter) {
    const auto tile = placeTile(L"synth");
    tile->setUnselectedColorLevel(1);
    settle();
    const gfx::ColorMatrix disabled = tile->styles().value<styles::DisabledColorMatrix>();
    // The first frame, with no time gone, must still look fully disabled. The fade lasts 100 ms,
    // so 50 ms later the level is 0.5, and another 50 ms ends it.
    step(0);
    expectMatrixNear(rowFilter(*tile), disabled);
    step(50);
    expectMatrixNear(rowFilter(*tile), blend(disabled, 0.5f));
    step(50);
    // At level 1 the filter would be the identity, so the row gives up its layer altogether and no
    // further frame is asked for.
    EXPECT_FALSE(tile->contentRow()->hasLayerPaint());
    EXPECT_FALSE(tile->tickPending());
    // The highlight is the tile's own background, never filtered.
    EXPECT_FALSE(tile->hasLayerPaint());
}

TEST_F(PluginItemTest, AChangeInMidFadeContinuesFromThePointReached) {
    const auto tile = placeTile(L"synth");
    tile->setUnselectedColorLevel(1);
    settle();
    step(200);
    EXPECT_FLOAT_EQ(tile->colorLevel(), 1);

    tile->setUnselectedColorLevel(0);
    settle();
    // The fade from 1 to 0 has run 30 of its 100 ms: 1 - 0.3 = 0.7.
    step(30);
    EXPECT_NEAR(tile->colorLevel(), 0.7f, 1e-5);
    tile->setSelected(true);  // the selected level is 1
    settle();
    EXPECT_EQ(tile->selectedMark()->toOpacity(), 1);
    // Selecting starts a new fade of the full 100 ms from the level reached: half-way it stands at
    // 0.7 + 0.3 * 0.5 = 0.85.
    step(50);
    EXPECT_NEAR(tile->colorLevel(), 0.85f, 1e-5);
    step(50);
    EXPECT_FALSE(tile->contentRow()->hasLayerPaint());
}

TEST_F(PluginItemTest, AnInstalledTileReachesFullColourAndDropsItsBadgeHoweverLateItsFramesCome) {
    // Frames at every moment around the fades' ends, on a clock that moves on with each reading as
    // on a busy machine: the last frame of a fade may find it ended after it drew a step short.
    for (std::int64_t late = 40; late <= 110; ++late) {
        SCOPED_TRACE("first frame " + std::to_string(late) + " ms after the install");
        setInstalled({});
        const auto tile = placeTile(L"synth");
        step(200);
        ASSERT_EQ(tile->freeBadge()->toOpacity(), 1);

        setInstalled({{L"synth", "2.0.0"}});
        tile->setUnselectedColorLevel(1);
        settle();
        // From here two readings of the clock within one frame differ. This is switched on after
        // settle() and off after the loop, so each round's set-up runs on a still clock.
        clock.advanceOnEveryRead(1);
        step(late);
        // The limit of 20 frames, 320 ms in all, makes a fade that does not finish fail the
        // expectations below instead of hanging the test.
        for (int frame = 0; frame < 20 && (tile->tickPending() || tile->freeBadge()->tickPending()); ++frame)
            step(16);
        clock.advanceOnEveryRead(0);

        EXPECT_FALSE(tile->contentRow()->hasLayerPaint());
        EXPECT_FALSE(tile->tickPending());
        ASSERT_TRUE(tile->freeBadge()->hasLayerPaint());
        // This is the alpha really drawn; toOpacity() is already 0 when the fade begins and would
        // not show one that stopped short. The badge keeps its layer, unlike the content row.
        EXPECT_EQ(tile->freeBadge()->layerPaint().alpha(), 0);
        EXPECT_FALSE(tile->freeBadge()->tickPending());
        tile->removeFromParent();
    }
}

TEST_F(PluginItemTest, LevelsBelowZeroGoPastTheDisabledLook) {
    const auto tile = placeTile(L"delay");
    tile->setUnselectedColorLevel(-0.35f);
    settle();
    step(200);
    const gfx::ColorMatrix disabled = tile->styles().value<styles::DisabledColorMatrix>();
    // The level is not held at 0: the filter lies beyond the disabled matrix by 0.35 of that
    // matrix's distance from the identity.
    expectMatrixNear(rowFilter(*tile), blend(disabled, -0.35f));
}

TEST_F(PluginItemTest, ANewDisabledMatrixOfTheRootReachesTheTileAtTheNextTick) {
    const auto tile = placeTile(L"delay");
    step(200);
    gfx::ColorMatrix sepia;
    for (int row = 0; row < 3; ++row) {
        sepia.at(row, 0) = 0.3f;
        sepia.at(row, 1) = 0.5f;
        sepia.at(row, 2) = 0.2f;
    }
    // The style is set on the root and has to reach a tile that is at rest after the 200 ms above.
    // At its starting level 0 the filter is the disabled matrix itself.
    ui->root()->setStyle<styles::DisabledColorMatrix>(sepia);
    settle();
    EXPECT_TRUE(tile->tickPending());
    step(16);
    expectMatrixNear(rowFilter(*tile), sepia);
}

TEST_F(PluginItemTest, ADestroyedTileIsNotCalledByItsProductsEvents) {
    auto tile = placeTile(L"synth");
    const boost::weak_ptr<PluginItem> watch = tile;
    tile->removeFromParent();
    tile.reset();
    // If something still held the tile, the event below would reach a living object and prove
    // nothing. The test passes when that event runs without touching the destroyed tile.
    ASSERT_TRUE(watch.expired());
    setInstalled({{L"synth", "2.0.0"}});  // emits installedChanged on the product
}

}  // namespace
}  // namespace qm

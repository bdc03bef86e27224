// Lays out two trees of plain components, the updater's progress window and a three-level screen,
// then writes every component's rectangle as text (compared with layout_golden.txt) and as a picture
// (layout.png in the build folder).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "sdk/src/common/util/clock.h"
#include "tests/support/source_folder.h"
#include "tests/ui/core/component_fixture.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/raster_surface.h"

namespace qm {
namespace {

using testing::make;
using testing::makeUI;
using Ptr = UIComponent::Ptr;

std::int64_t fakeNow = 0;
std::int64_t readFakeNow() {
    return fakeNow;
}

// Puts the wall clock back when the test ends.
struct FakeClock {
    explicit FakeClock(std::int64_t start) {
        fakeNow = start;
        setCurrentTimeMillisSource(&readFakeNow);
    }
    ~FakeClock() { setCurrentTimeMillisSource(nullptr); }
};

using Names = std::map<const UIComponent*, std::string>;

// The progress content of the updater's window, built of plain components: a status line (a fixed
// width stands in for the text) above a track in which a bar sweeps from left to right.
class SweepingProgress : public UIComponent {
  public:
    static constexpr std::int64_t kPeriodMs = 2000;

    Ptr label = make();
    Ptr track = make();
    Ptr bar = make();

    explicit SweepingProgress(Names& names) {
        names[label.get()] = "label";
        names[track.get()] = "track";
        names[bar.get()] = "bar";
        label->setVerticalAlignment(kAlignFill);
        label->setFixedWidth(120);
        label->setProperty(label->backgroundColor, gfx::Color(0xFFF0F0F0));
        addChild(label);
        track->setHorizontalAlignment(kAlignFill);
        track->anchorBottom(0);
        track->setFixedHeight(20);
        track->setProperty(track->backgroundColor, gfx::Color(0xFFE0E0E0));
        track->setClipContent(true);
        track->setCornerRadius(2);
        bar->setVerticalAlignment(kAlignFill);
        bar->setFixedWidth(150);
        bar->setCornerRadius(2);
        bar->setProperty(bar->backgroundColor, gfx::Color(0xFF4CBF4A));
        track->addChild(bar);
        addChild(track);
        startTime_ = currentTimeMillis();
        requestTick();
    }

    void tick() override {
        const std::int64_t elapsed = (currentTimeMillis() - startTime_) % kPeriodMs;
        const float span = track->size().width + bar->size().width;
        bar->anchorLeft(float(elapsed) / float(kPeriodMs) * span - bar->size().width);
        requestTick();
    }

  private:
    std::int64_t startTime_ = 0;
};

// Advances the fake clock, runs one frame and the update pass after it.
void step(UI& ui, std::int64_t ms) {
    fakeNow += ms;
    ui.frame(float(ms) / 1000.0f);
    ui.processPendingUpdates();
}

Ptr named(Names& names, const std::string& name, const Ptr& parent, gfx::Color background) {
    const Ptr c = make();
    names[c.get()] = name;
    if (background != 0) {
        c->setProperty(c->backgroundColor, background);
    }
    parent->addChild(c);
    return c;
}

// A screen three levels deep: a top bar, and a padded body holding a card of rows, a centred
// badge, a footer that keeps its chip inside, and a turned sticker.
void buildScreen(UI& ui, Names& names) {
    const Ptr root = ui.root();
    root->setFixedSize(480, 300);
    root->setProperty(root->backgroundColor, gfx::Color(0xFFFFFFFF));

    const Ptr topBar = named(names, "topBar", root, 0xFF2B3A4A);
    topBar->setHorizontalAlignment(UIComponent::kAlignFill);
    topBar->anchorTop(0);
    topBar->setFixedHeight(48);
    const Ptr title = named(names, "title", topBar, 0xFF5A7A9A);
    title->setFixedSize(160, 24);
    title->setHorizontalAlignment(UIComponent::kAlignCenter);
    title->setVerticalAlignment(UIComponent::kAlignCenter);
    const Ptr close = named(names, "close", topBar, 0xFFD9534F);
    close->setFixedSize(24, 24);
    close->anchorRight(12);
    close->setVerticalAlignment(UIComponent::kAlignCenter);
    close->setCornerRadius(12);

    const Ptr body = named(names, "body", root, 0xFFF2F2F2);
    body->anchorAll(60, 12, 12, 12);
    body->setPadding(8);
    body->borderColor = 0xFFBBBBBB;
    body->setCornerRadius(4);

    const Ptr card = named(names, "card", body, 0xFFFFFFFF);
    card->anchorTopLeft(0, 0);
    card->setPadding(10);
    card->setMinWidth(180);
    card->borderColor = 0xFF9DB4CC;
    const Ptr row1 = named(names, "row1", card, 0xFFB7D3EE);
    row1->setFixedSize(150, 20);
    row1->anchorTopLeft(0, 0);
    const Ptr row2 = named(names, "row2", card, 0xFFB7D3EE);
    row2->setFixedSize(90, 20);
    row2->anchorTop(28);
    row2->anchorRight(0);
    const Ptr row3 = named(names, "row3", card, 0xFFFF00FF);
    row3->setFixedSize(200, 20);
    row3->anchorTop(56);
    row3->setVisible(false, true);
    const Ptr row4 = named(names, "row4", card, 0xFFFF00FF);
    row4->setFixedSize(120, 20);
    row4->anchorTop(56);
    row4->setVisible(false);

    const Ptr badge = named(names, "badge", body, 0xFFF0AD4E);
    badge->setFixedSize(61, 31);
    badge->setHorizontalAlignment(UIComponent::kAlignCenter);
    badge->setVerticalAlignment(UIComponent::kAlignCenter);
    badge->setCenterOffset(-40, 0);
    badge->setCornerRadius(6);

    const Ptr footer = named(names, "footer", body, 0xFFDDE6EE);
    footer->anchorLeftRight(0, 0);
    footer->anchorBottom(0);
    footer->setFixedHeight(28);
    footer->setPadding(4);
    footer->setKeepChildrenInside(true);
    const Ptr chip = named(names, "chip", footer, 0xFF5CB85C);
    chip->setFixedSize(60, 20);
    chip->anchorLeft(420);
    chip->setCornerRadius(10);

    const Ptr sticker = named(names, "sticker", body, 0xFF8E6CC4);
    sticker->setFixedSize(40, 40);
    sticker->anchorTopRight(20, 10);
    sticker->setTransform(gfx::Matrix::rotateDegrees(20, {20, 20}));
}

void buildUpdaterWindow(UI& ui, Names& names, boost::shared_ptr<SweepingProgress>& progress) {
    const Ptr root = ui.root();
    root->setFixedSize(400, 65);
    root->setProperty(root->backgroundColor, gfx::Color(0xFFFFFFFF));
    root->setProperty(root->borderColor, gfx::Color(0xFFCCCCCC));
    root->setCornerRadius(2);
    progress = make<SweepingProgress>(names);
    names[progress.get()] = "progress";
    progress->anchorAll(10);
    root->addChild(progress);
}

std::string format(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

void dump(const Ptr& c, const Names& names, int depth, std::ostringstream& out) {
    const gfx::Rect r = c->windowRect();
    out << std::string(std::size_t(depth) * 2, ' ') << names.at(c.get()) << " " << format(r.left) << " "
        << format(r.top) << " " << format(r.width()) << " " << format(r.height());
    if (c->visibility() == UIComponent::kHidden) {
        out << " hidden";
    } else if (c->visibility() == UIComponent::kCollapsed) {
        out << " collapsed";
    }
    if (c->clipContent()) {
        out << " clip";
    }
    out << "\n";
    for (const Ptr& child : c->children()) {
        dump(child, names, depth + 1, out);
    }
}

// Draws each shown component's rectangle: its background (or a light tint when it has none) and a
// one-pixel outline, through its position and transform, clipped where it clips its content.
void paintTree(gfx::Canvas& canvas, const Ptr& c, bool isRoot) {
    if (!c->isVisible()) {
        return;
    }
    canvas.save();
    if (!isRoot) {
        canvas.translate(c->position().x, c->position().y);
        canvas.concat(c->transform());
    }
    const gfx::Rect local = c->hitRect();
    const float radius = c->cornerRadii()[0];
    gfx::Paint fill(c->backgroundColor != 0 ? c->backgroundColor : gfx::Color(0x2040A0FF));
    fill.setAntiAlias(true);
    canvas.drawRRect(gfx::RRect::makeRectXY(local, radius, radius), fill);
    gfx::Paint outline(c->borderColor != 0 ? c->borderColor : gfx::Color(0x80000000));
    outline.setStyle(gfx::Paint::Style::Stroke);
    outline.setStrokeWidth(1);
    outline.setAntiAlias(true);
    canvas.drawRRect(gfx::RRect::makeRectXY(local.makeInset(0.5f, 0.5f), radius, radius), outline);
    if (c->clipContent()) {
        canvas.clipRect(local, true);
    }
    for (const Ptr& child : c->children()) {
        paintTree(canvas, child, false);
    }
    canvas.restore();
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LayoutDemonstration, UpdaterWindowAndScreenMatchTheGoldenDumpAndArePictured) {
    FakeClock clock(50'000);
    const auto updater = makeUI();
    Names updaterNames{{updater->root().get(), "root"}};
    boost::shared_ptr<SweepingProgress> progress;
    buildUpdaterWindow(*updater, updaterNames, progress);
    updater->processPendingUpdates();
    step(*updater, 0);

    // Half a period in, the bar's left edge is at 0.5 x (380 + 150) - 150 = 115 in the track.
    step(*updater, 1000);
    EXPECT_EQ(progress->track->size().width, 380);
    EXPECT_EQ(progress->bar->position().x, 115);
    // At 1700 ms the bar reaches past the track's end, where the track clips it.
    step(*updater, 700);
    EXPECT_FLOAT_EQ(progress->bar->position().x, 300.5f);

    const auto screen = makeUI();
    Names screenNames{{screen->root().get(), "root"}};
    buildScreen(*screen, screenNames);
    screen->processPendingUpdates();

    std::ostringstream text;
    text << "updater window\n";
    dump(updater->root(), updaterNames, 1, text);
    text << "screen\n";
    dump(screen->root(), screenNames, 1, text);
    const std::filesystem::path golden = test::sourceFolder(__FILE__) / "layout_golden.txt";
    const std::string expected = readFile(golden);
    if (text.str() != expected) {
        std::ofstream("layout_actual.txt") << text.str();
    }
    EXPECT_EQ(text.str(), expected) << "actual layout written to layout_actual.txt in the test folder";

    constexpr float kScale = 2;
    const auto surface = gfx::RasterSurface::make({int(520 * kScale), int(425 * kScale)});
    ASSERT_NE(surface, nullptr);
    gfx::Canvas& canvas = surface->canvas();
    canvas.clear(0xFF808890);
    canvas.scale(kScale, kScale);
    canvas.save();
    canvas.translate(20, 20);
    paintTree(canvas, updater->root(), true);
    canvas.restore();
    canvas.translate(20, 105);
    paintTree(canvas, screen->root(), true);
    const auto picture = surface->makeImageSnapshot();
    ASSERT_TRUE(picture->writePng("layout.png"));

    // Probes: the bar's colour inside the track, the track (not the bar) beyond the clip, the chip
    // kept inside the footer, and the hidden row not drawn.
    const auto at = [&](float x, float y) { return picture->colorAt(int(x * kScale), int(y * kScale)); };
    EXPECT_EQ(at(20 + 10 + 350, 20 + 10 + 25 + 10), 0xFF4CBF4Au);
    EXPECT_EQ(at(20 + 395, 20 + 10 + 25 + 10), 0xFFFFFFFFu);
    EXPECT_EQ(at(20 + 12 + 376 + 30, 105 + 60 + 192 + 4 + 10), 0xFF5CB85Cu);
    EXPECT_EQ(at(20 + 12 + 8 + 10 + 60, 105 + 60 + 8 + 10 + 66), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace qm
